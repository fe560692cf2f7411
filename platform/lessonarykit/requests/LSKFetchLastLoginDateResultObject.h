#pragma once
// The last login date on a shared device of each account asked about that
// has logged in there.

#include <optional>
#include <string>

#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFValue.h"
#include "platform/kestrix/KXTTaskResultObject.h"

class LSKFetchLastLoginDateResultObject : public KXTTaskResultObject {
 public:
  LSKFetchLastLoginDateResultObject() = default;
  PF_CODED_FIELDS(LSKFetchLastLoginDateResultObject)

 public:
  // Account name to date.
  const std::optional<PFValue::Dictionary>& lastLoginDatesByVorelID() const { return lastLoginDatesByVorelID_; }
  void setLastLoginDatesByVorelID(std::optional<PFValue::Dictionary> value) {
    lastLoginDatesByVorelID_ = std::move(value);
  }
  std::string description() const override;

 private:
  std::optional<PFValue::Dictionary> lastLoginDatesByVorelID_;
};
