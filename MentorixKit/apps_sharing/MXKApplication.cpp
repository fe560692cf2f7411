/*
 * Describes an application by bundle identifier, name, platform, version, locale and icons, and
 * makes, compares, sorts and archives such descriptions. The factories convert their input step by
 * step and end in initWithShortVersionString, which settles the version and calls the main
 * constructor. Archiving uses one set of keys for both directions, and a part that is absent is
 * left out when writing. Identity rests on bundle identifier, name and platform alone, so equality
 * and hash have to be changed together.
 */
#include "MentorixKit/apps_sharing/MXKApplication.h"

#include <functional>

#include "MentorixKit/apps_sharing/MXKApplicationComparisonContext.h"
#include "MentorixKit/core/setup/MXKLocalizedStrings.h"
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/lessonarykit/values/LSKApplication.h"

PF_REGISTER_CLASS(MXKApplication, PFObject);

namespace {
// Used for both writing and reading. Changing a key makes that field of existing archives read as
// missing.
constexpr const char* kApplicationBundleIdentifierKey = "bundleIdentifier";
constexpr const char* kApplicationNameKey = "name";
constexpr const char* kApplicationIconKey = "icon";
constexpr const char* kApplicationBadgeIconKey = "badgeIcon";
constexpr const char* kApplicationPlatformKey = "platform";
constexpr const char* kApplicationVersionKey = "version";
constexpr const char* kApplicationLocaleKey = "locale";

// Accepts only a non-negative integer that is not a boolean and turns anything else into 0: 2
// stays 2, while -1 and true become 0. The sign check matters because the cast would make a huge
// platform number out of a negative value.
std::uint64_t decodeApplicationPlatform(PFCoder& coder) {
  const PFValue number = coder.decodeNumberForKey(kApplicationPlatformKey);
  auto integer = number.integerValue();
  return integer && !number.isBool() && *integer >= 0 ? static_cast<std::uint64_t>(*integer) : 0;
}

MXKApplicationVersionRef decodeApplicationVersion(PFCoder& coder) {
  return coder.decodeObjectOfClass<MXKApplicationVersion>(kApplicationVersionKey);
}

// A missing identifier stays "no locale" and does not become a locale with an empty identifier.
std::optional<PFLocale> decodeApplicationLocale(PFCoder& coder) {
  auto identifier = coder.decodeStringForKey(kApplicationLocaleKey);
  if (!identifier) return std::nullopt;
  return PFLocale(*identifier);
}

// The holder is made even when both pictures are missing, so a decoded application has a non-null
// icons_.
std::shared_ptr<MXKApplicationIcons> decodeApplicationIcons(PFCoder& coder) {
  auto icon = coder.decodeDataForKey(kApplicationIconKey);
  auto badge = coder.decodeDataForKey(kApplicationBadgeIconKey);
  return std::make_shared<MXKApplicationIcons>(icon, badge);
}

// Stands for a screen that is not a real application: no version string, which leads to the
// unknown version, no pictures, platform 1 and no locale.
std::shared_ptr<MXKApplication> makePseudoApplication(const char* bundleIdentifier, const char* nameKey) {
  return MXKApplication::initWithShortVersionString(bundleIdentifier, MXKBridgedLocalizedString(nameKey), std::nullopt,
                                                    std::make_shared<MXKApplicationIcons>(nullptr, nullptr), 1,
                                                    std::nullopt);
}
}  // namespace

// Version and icons may be null; the methods here that look inside them check first.
MXKApplication::MXKApplication(std::string bundleIdentifier, std::string name, MXKApplicationVersionRef version,
                               std::shared_ptr<MXKApplicationIcons> icons, std::uint64_t platform,
                               std::optional<PFLocale> deviceLocale)
    : bundleIdentifier_(std::move(bundleIdentifier)),
      name_(std::move(name)),
      platform_(platform),
      version_(std::move(version)),
      locale_(std::move(deviceLocale)),
      icons_(std::move(icons)) {}

// A missing identifier or name becomes an empty string, so an incomplete archive still yields an
// object.
MXKApplication::MXKApplication(PFCoder& coder)
    : bundleIdentifier_(coder.decodeStringForKey(kApplicationBundleIdentifierKey).value_or("")),
      name_(coder.decodeStringForKey(kApplicationNameKey).value_or("")),
      platform_(decodeApplicationPlatform(coder)),
      version_(decodeApplicationVersion(coder)),
      locale_(decodeApplicationLocale(coder)),
      icons_(decodeApplicationIcons(coder)) {}

// An absent version string gives the shared notion of an unknown version. An empty string is not
// absent and still goes to the version parser.
std::shared_ptr<MXKApplication> MXKApplication::initWithShortVersionString(
    std::string bundleIdentifier, std::string name, const std::optional<std::string>& shortVersionString,
    std::shared_ptr<MXKApplicationIcons> icons, std::uint64_t platform, std::optional<PFLocale> deviceLocale) {
  auto version = shortVersionString ? MXKApplicationVersion::applicationVersionForShortBundleVersion(*shortVersionString)
                                    : MXKApplicationVersion::unknownApplicationVersion();
  return std::make_shared<MXKApplication>(std::move(bundleIdentifier), std::move(name), std::move(version),
                                          std::move(icons), platform, std::move(deviceLocale));
}

// For callers that hold images; it wraps them in an icon holder and passes everything else on.
std::shared_ptr<MXKApplication> MXKApplication::initWithIconBadgeIcon(
    std::string bundleIdentifier, std::string name, const std::optional<std::string>& shortVersionString,
    PFImageRef icon, PFImageRef badgeIcon, std::uint64_t platform, std::optional<PFLocale> deviceLocale) {
  return initWithShortVersionString(std::move(bundleIdentifier), std::move(name), shortVersionString,
                                    std::make_shared<MXKApplicationIcons>(std::move(icon), std::move(badgeIcon)),
                                    platform, std::move(deviceLocale));
}

// The same for picture data. Either picture may be absent, and the holder is created all the same.
std::shared_ptr<MXKApplication> MXKApplication::initWithIconDataBadgeIconData(
    std::string bundleIdentifier, std::string name, const std::optional<std::string>& shortVersionString,
    const std::optional<PFData>& iconData, const std::optional<PFData>& badgeIconData, std::uint64_t platform,
    std::optional<PFLocale> deviceLocale) {
  return initWithShortVersionString(std::move(bundleIdentifier), std::move(name), shortVersionString,
                                    std::make_shared<MXKApplicationIcons>(iconData, badgeIconData), platform,
                                    std::move(deviceLocale));
}

// Absent identifier or name become empty strings, while an absent version string is passed on as
// absent so that it ends as the unknown version. Platform and locale are supplied by the caller.
std::shared_ptr<MXKApplication> MXKApplication::initWithLSKApplication(const LSKApplication& application,
                                                                       std::uint64_t platform,
                                                                       std::optional<PFLocale> deviceLocale) {
  return initWithIconDataBadgeIconData(application.bundleIdentifier().value_or(""), application.name().value_or(""),
                                       application.shortVersionString(), application.iconData(),
                                       application.badgeIconData(), platform, std::move(deviceLocale));
}

// Built on the first call and then shared, so the reference stays valid while the program runs.
// The localized name is looked up only that once and does not follow a later change of language.
const std::shared_ptr<MXKApplication>& MXKApplication::homeDeckApplication() {
  static const auto application = makePseudoApplication(MXKApplicationHomeScreenBundleIdentifier, "Home Screen");
  return application;
}

// Shared and built once in the same way, including the name fixed at the first call.
const std::shared_ptr<MXKApplication>& MXKApplication::loginScreenApplication() {
  static const auto application = makePseudoApplication(MXKApplicationLoginScreenBundleIdentifier, "Login Screen");
  return application;
}

// Sorts by name and uses the bundle identifier only to break ties. Equal names and identifiers
// give false in both directions, as a strict ordering for sorting requires. Platform is not
// compared, so two unequal applications can still tie.
bool MXKApplication::defaultSortOrderLess(const MXKApplication& a, const MXKApplication& b) {
  const auto byName = PFLocalizedStandardCompare(a.name_, b.name_);
  if (byName != PFComparisonResult::Same) return byName == PFComparisonResult::Ascending;
  return PFLocalizedStandardCompare(a.bundleIdentifier_, b.bundleIdentifier_) == PFComparisonResult::Ascending;
}

MXKApplicationDescriptorRef MXKApplication::descriptor() const {
  return MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(bundleIdentifier_, platform_);
}

// A case-sensitive prefix test: whatever follows the prefix is accepted, and so is the bare
// prefix.
bool MXKApplication::isWebClip() const { return bundleIdentifier_.starts_with("com.vorel.webapp"); }

// Changes the icon holder in place, so other applications that share the holder see the sized
// icons too.
void MXKApplication::populateSizedIcons() {
  if (icons_) icons_->populateSizedIconsWithMagnificationFactor(iconMagnificationFactor());
}

// Only the identifier differs in the copy. The icon holder is shared with this object and not
// duplicated.
std::shared_ptr<MXKApplication> MXKApplication::applicationByReplacingBundleIdentifierWithBundleIdentifier(
    std::string bundleIdentifier) const {
  return std::make_shared<MXKApplication>(std::move(bundleIdentifier), name_, version_, icons_, platform_, locale_);
}

// Only applications with the same bundle identifier can be ranked; null or another identifier
// gives false. A tie also gives false, so false does not mean that the other one is preferred.
bool MXKApplication::isPreferredOverApplicationInLocale(const std::shared_ptr<MXKApplication>& other,
                                                        const std::optional<PFLocale>& locale) const {
  if (!other || other->bundleIdentifier_ != bundleIdentifier_) return false;
  MXKApplicationComparisonContext context(bundleIdentifier_, locale);
  return context.compareApplicationToApplication(*this, *other) == 1;
}

// Version, locale and icons are left out, so two versions of one application on the same platform
// are equal as long as the name is the same.
bool MXKApplication::isEqualToApplication(const MXKApplication& other) const {
  return bundleIdentifier_ == other.bundleIdentifier_ && name_ == other.name_ && platform_ == other.platform_;
}

bool MXKApplication::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // An object of another class gives a null pointer here and therefore compares unequal.
  auto* application = dynamic_cast<const MXKApplication*>(&other);
  return application && isEqualToApplication(*application);
}

// Mixes exactly the three fields that equality compares. Adding version or locale here alone would
// give equal objects different hashes and break lookups in hashed containers.
std::size_t MXKApplication::hash() const {
  return std::hash<std::string>()(bundleIdentifier_) ^ std::hash<std::string>()(name_) ^
         std::hash<std::uint64_t>()(platform_);
}

// An absent version or locale is printed as "(null)", so the text can be made for a partly filled
// object.
std::string MXKApplication::description() const {
  return PFFormat("<%@: %p { bundleIdentifier = %@, name = %@, platform = %lu, version = %@, locale = %@ }>",
                  className(), static_cast<const void*>(this), bundleIdentifier_, name_,
                  static_cast<unsigned long>(platform_), version_ ? version_->description() : std::string("(null)"),
                  locale_ ? locale_->identifier() : std::string("(null)"));
}

void MXKApplication::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(PFValue(bundleIdentifier_), kApplicationBundleIdentifierKey);
  coder.encodeValue(PFValue(name_), kApplicationNameKey);
  if (icons_) {
    // Pictures are stored as PNG data. A picture that gives none is left out and reads back as
    // absent.
    if (auto png = icons_->iconPNGData()) coder.encodeValue(PFValue(*png), kApplicationIconKey);
    if (auto png = icons_->badgeIconPNGData()) coder.encodeValue(PFValue(*png), kApplicationBadgeIconKey);
  }
  // Stored as a signed number, so the platform has to fit the positive range of 64 bits; the
  // decoder reads a negative number as 0.
  coder.encodeValue(PFValue(static_cast<std::int64_t>(platform_)), kApplicationPlatformKey);
  if (version_) coder.encodeObject(version_, kApplicationVersionKey);
  // Only the identifier is stored, and decoding builds the locale from it again.
  if (locale_) coder.encodeValue(PFValue(locale_->identifier()), kApplicationLocaleKey);
}
