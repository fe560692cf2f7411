#pragma once
// What a device says about one of its installed apps when asked for it: the
// bundle identifier, the name in the device's language, the short version
// and the app's icon and badge as PNG data.

#include <optional>
#include <string>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFObject.h"

class LSKApplication : public PFObject {
 public:
  LSKApplication() = default;
  PF_CODED_FIELDS(LSKApplication)

 public:
  const std::optional<std::string>& bundleIdentifier() const { return bundleIdentifier_; }
  void setBundleIdentifier(std::optional<std::string> value) { bundleIdentifier_ = std::move(value); }
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> value) { name_ = std::move(value); }
  const std::optional<std::string>& shortVersionString() const { return shortVersionString_; }
  void setShortVersionString(std::optional<std::string> value) { shortVersionString_ = std::move(value); }
  const std::optional<PFData>& iconData() const { return iconData_; }
  void setIconData(std::optional<PFData> value) { iconData_ = std::move(value); }
  const std::optional<PFData>& badgeIconData() const { return badgeIconData_; }
  void setBadgeIconData(std::optional<PFData> value) { badgeIconData_ = std::move(value); }

  bool supportsSecureCoding() const override { return true; }
  std::string description() const override;

 private:
  std::optional<std::string> bundleIdentifier_;
  std::optional<std::string> name_;
  std::optional<std::string> shortVersionString_;
  std::optional<PFData> iconData_;
  std::optional<PFData> badgeIconData_;
};
