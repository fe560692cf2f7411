#pragma once
// A group of shared devices from the school's configuration: identifier,
// name and the member devices' serial numbers. Identity equality.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class MXKDeviceGroup : public PFObject {
 public:
  MXKDeviceGroup() = default;
  explicit MXKDeviceGroup(PFCoder& coder);
  // One device-group entry of a configuration profile. Identifier and name
  // must be present strings; the member list may be absent but, when
  // present, must be an array of strings. Nothing with error 6 otherwise.
  [[nodiscard]] static std::shared_ptr<MXKDeviceGroup> initWithDictionary(const PFValue& dictionary, PFErrorRef* error);

  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string value) { identifier_ = std::move(value); }
  const std::string& name() const { return name_; }
  void setName(std::string value) { name_ = std::move(value); }
  const std::optional<std::vector<std::string>>& deviceIdentifiers() const { return deviceIdentifiers_; }
  void setDeviceIdentifiers(std::optional<std::vector<std::string>> value) { deviceIdentifiers_ = std::move(value); }

  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::string identifier_;
  std::string name_;
  std::optional<std::vector<std::string>> deviceIdentifiers_;
};

using MXKDeviceGroupRef = std::shared_ptr<MXKDeviceGroup>;
