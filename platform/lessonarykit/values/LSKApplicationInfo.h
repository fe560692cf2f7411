#pragma once
// The short description of one app installed on a device, in the dictionary
// form devices report under LSKDeviceInstalledApplicationInfoKey:
// "bundleIdentifier" (required, non-empty), "shortVersionString",
// "bundleVersion" and "displayName" (strings). Two infos are equal when all
// four are, so a new version of an app gives an info unequal to the old one.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class LSKApplicationInfo : public PFObject {
 public:
  explicit LSKApplicationInfo(std::string bundleIdentifier, std::optional<std::string> shortVersionString = {},
                              std::optional<std::string> bundleVersion = {},
                              std::optional<std::string> displayName = {});

  // Nothing for a dictionary without a usable bundle identifier; entries of
  // another kind than a string are left out.
  static std::shared_ptr<LSKApplicationInfo> initWithDictionaryRepresentation(const PFValue::Dictionary& dictionary);
  static std::optional<std::string> bundleIdentifierFromDictionaryRepresentation(const PFValue::Dictionary& dictionary);

  const std::string& bundleIdentifier() const { return bundleIdentifier_; }
  const std::optional<std::string>& shortVersionString() const { return shortVersionString_; }
  const std::optional<std::string>& bundleVersion() const { return bundleVersion_; }
  const std::optional<std::string>& displayName() const { return displayName_; }
  PFValue::Dictionary dictionaryRepresentation() const;

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  std::string bundleIdentifier_;
  std::optional<std::string> shortVersionString_;
  std::optional<std::string> bundleVersion_;
  std::optional<std::string> displayName_;
};
