#pragma once
// One application installed on a student device or on this computer: its
// bundle identifier, name (in the device's language), platform, version,
// the locale in which the name was taken, and its icons. Immutable and
// shared by reference (never copied); equal (this class or a subclass) by
// bundle identifier, name and platform, whatever the version, locale and
// icons.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/apps_sharing/MXKApplicationDescriptor.h"
#include "MentorixKit/apps_sharing/MXKApplicationIcons.h"
#include "MentorixKit/core/values/MXKApplicationVersion.h"
#include "platform/foundation/PFLocale.h"
#include "platform/foundation/PFObject.h"

class LSKApplication;

// 128/103: desktop app icons are drawn smaller within their square.
inline constexpr double MXKDeskonAppIconMagnificationFactor = 1.2427184466019416;

class MXKApplication : public PFObject {
 public:
  MXKApplication(std::string bundleIdentifier, std::string name, MXKApplicationVersionRef version,
                 std::shared_ptr<MXKApplicationIcons> icons, std::uint64_t platform,
                 std::optional<PFLocale> deviceLocale);
  // The version parsed from the string; the unknown version without one.
  static std::shared_ptr<MXKApplication> initWithShortVersionString(std::string bundleIdentifier, std::string name,
                                                                    const std::optional<std::string>& shortVersionString,
                                                                    std::shared_ptr<MXKApplicationIcons> icons,
                                                                    std::uint64_t platform,
                                                                    std::optional<PFLocale> deviceLocale);
  static std::shared_ptr<MXKApplication> initWithIconBadgeIcon(std::string bundleIdentifier, std::string name,
                                                               const std::optional<std::string>& shortVersionString,
                                                               PFImageRef icon, PFImageRef badgeIcon,
                                                               std::uint64_t platform,
                                                               std::optional<PFLocale> deviceLocale);
  static std::shared_ptr<MXKApplication> initWithIconDataBadgeIconData(
      std::string bundleIdentifier, std::string name, const std::optional<std::string>& shortVersionString,
      const std::optional<PFData>& iconData, const std::optional<PFData>& badgeIconData, std::uint64_t platform,
      std::optional<PFLocale> deviceLocale);
  // From a device's record; a missing identifier or name reads as empty.
  static std::shared_ptr<MXKApplication> initWithLSKApplication(const LSKApplication& application,
                                                                std::uint64_t platform,
                                                                std::optional<PFLocale> deviceLocale);
  explicit MXKApplication(PFCoder& coder);

  // The mobile home screen and login screen, which no device reports; made
  // once each.
  static const std::shared_ptr<MXKApplication>& homeDeckApplication();
  static const std::shared_ptr<MXKApplication>& loginScreenApplication();

  // By name, then bundle identifier, each with the localized standard
  // comparison.
  static bool defaultSortOrderLess(const MXKApplication& a, const MXKApplication& b);

  const std::string& bundleIdentifier() const { return bundleIdentifier_; }
  const std::string& name() const { return name_; }
  std::uint64_t platform() const { return platform_; }
  const MXKApplicationVersionRef& version() const { return version_; }
  const std::optional<PFLocale>& locale() const { return locale_; }
  const std::shared_ptr<MXKApplicationIcons>& icons() const { return icons_; }

  MXKApplicationDescriptorRef descriptor() const;
  PFImageRef icon() const { return icons_ ? icons_->icon() : nullptr; }
  PFImageRef badgeIcon() const { return icons_ ? icons_->badgeIcon() : nullptr; }
  bool isWebClip() const;
  bool iconRequiresBorder() const { return platform_ == 1; }
  double iconMagnificationFactor() const { return platform_ == 2 ? MXKDeskonAppIconMagnificationFactor : 1.0; }

  void populateSizedIcons();
  // Every field of this one with another bundle identifier (icons shared).
  std::shared_ptr<MXKApplication> applicationByReplacingBundleIdentifierWithBundleIdentifier(
      std::string bundleIdentifier) const;

  // NO for an absent record or one of another bundle identifier; otherwise
  // whether this one wins in `locale` (see MXKApplicationComparisonContext).
  bool isPreferredOverApplicationInLocale(const std::shared_ptr<MXKApplication>& other,
                                          const std::optional<PFLocale>& locale) const;

  bool isEqualToApplication(const MXKApplication& other) const;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;
  bool supportsSecureCoding() const override { return true; }
  // The locale is written as its identifier.
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::string bundleIdentifier_;
  std::string name_;
  std::uint64_t platform_ = 0;
  MXKApplicationVersionRef version_;
  std::optional<PFLocale> locale_;
  std::shared_ptr<MXKApplicationIcons> icons_;
};

using MXKApplicationRef = std::shared_ptr<MXKApplication>;
