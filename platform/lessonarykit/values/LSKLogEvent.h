#pragma once
// One event of a device's event log: what happened (a name), when, and its
// details. Two events are equal when name, date and details are equal, so a
// log keeps each event once.

#include <optional>
#include <string>

#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class LSKLogEvent : public PFObject {
 public:
  LSKLogEvent() = default;
  // initWithName:date:userInfo:
  LSKLogEvent(std::optional<std::string> name, std::optional<PFDate> date,
              std::optional<PFValue::Dictionary> userInfo = std::nullopt);
  explicit LSKLogEvent(PFCoder& coder);

  const std::optional<std::string>& name() const { return name_; }
  const std::optional<PFDate>& date() const { return date_; }
  const std::optional<PFValue::Dictionary>& userInfo() const { return userInfo_; }

  std::string description() const override;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::optional<std::string> name_;
  std::optional<PFDate> date_;
  std::optional<PFValue::Dictionary> userInfo_;
};
