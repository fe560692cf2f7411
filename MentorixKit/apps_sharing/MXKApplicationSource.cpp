/*
 * Holds what one device reports about its apps and lets callers rank it against another source or
 * against a record. The ranking rules are not here: both comparison methods hand over to
 * MXKApplicationComparisonContext. Equality, hash and set ordering rest on the degenerate flag,
 * device identifier and locale and leave the versions out, so a change to what identifies a source
 * must be made in all three.
 */
#include "MentorixKit/apps_sharing/MXKApplicationSource.h"

#include <functional>
#include <tuple>

#include "MentorixKit/apps_sharing/MXKApplicationComparisonContext.h"
#include "platform/foundation/PFFormat.h"

MXKApplicationSource::MXKApplicationSource(std::string deviceIdentifier, std::optional<PFLocale> locale,
                                           MXKApplicationVersionsByBundleIdentifier applicationVersionByBundleIdentifier)
    : deviceIdentifier_(std::move(deviceIdentifier)),
      locale_(std::move(locale)),
      versions_(std::move(applicationVersionByBundleIdentifier)) {}

MXKApplicationSourceRef MXKApplicationSource::degenerateSourceWithDeviceIdentifier(std::string deviceIdentifier) {
  // With no locale and an empty version map, every version lookup on this source gives null. The
  // constructor takes no degenerate flag, so it is set afterwards.
  auto source = std::make_shared<MXKApplicationSource>(std::move(deviceIdentifier), std::nullopt,
                                                       MXKApplicationVersionsByBundleIdentifier{});
  source->setDegenerate(true);
  return source;
}

MXKApplicationSourceRef MXKApplicationSource::initWithClassMember(const MXKApplicationClassMember& member) {
  return std::make_shared<MXKApplicationSource>(member.deviceIdentifier().value_or(""), member.locale(),
                                                member.installedApplicationVersionByBundleIdentifier());
}

MXKApplicationSourceRef MXKApplicationSource::copy() const {
  return std::make_shared<MXKApplicationSource>(deviceIdentifier_, locale_, versions_);
}

MXKApplicationVersionRef MXKApplicationSource::versionOfApplicationWithBundleIdentifier(
    const std::string& bundleIdentifier) const {
  auto found = versions_.find(bundleIdentifier);
  // Null means the device did not report this app.
  return found == versions_.end() ? nullptr : found->second;
}

int MXKApplicationSource::compareToSourceInContext(const MXKApplicationSource& other,
                                                   const MXKApplicationComparisonContext& context) const {
  return context.compareApplicationSourceToApplicationSource(*this, other);
}

bool MXKApplicationSource::isPreferredOverApplicationInLocale(const MXKApplicationRef& application,
                                                              const std::optional<PFLocale>& locale) const {
  // With no record to beat, even a degenerate source is preferred.
  if (!application) return true;
  MXKApplicationComparisonContext context(application->bundleIdentifier(), locale);
  // Only a result of exactly 1 counts as better; on a tie the record stays preferred.
  return context.compareApplicationSourceToApplication(*this, *application) == 1;
}

bool MXKApplicationSource::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  auto* source = dynamic_cast<const MXKApplicationSource*>(&other);
  // The cast alone would accept a subclass; comparing class names as well keeps equality the same
  // from both sides.
  return source && source->className() == className() && source->degenerate_ == degenerate_ &&
         source->deviceIdentifier_ == deviceIdentifier_ && source->locale_ == locale_;
}

std::size_t MXKApplicationSource::hash() const {
  return std::hash<std::string>()(deviceIdentifier_) ^
         std::hash<std::string>()(locale_ ? locale_->identifier() : std::string()) ^ (degenerate_ ? 1u : 0u);
}

std::string MXKApplicationSource::description() const {
  return PFFormat("<%@: %p { deviceIdentifier = %@, locale = %@, degenerate = %@, applications = %lu }>", className(),
                  static_cast<const void*>(this), deviceIdentifier_,
                  locale_ ? locale_->identifier() : std::string("(null)"), degenerate_ ? "YES" : "NO",
                  static_cast<unsigned long>(versions_.size()));
}

bool MXKApplicationSourceLess::operator()(const MXKApplicationSourceRef& a, const MXKApplicationSourceRef& b) const {
  // Null sorts before a real source, and two nulls are equivalent, which gives the set the strict
  // ordering it needs.
  if (!a || !b) return !a && b;
  auto key = [](const MXKApplicationSource& source) {
    // False sorts before true, so a normal source on device "B" comes before a degenerate one on
    // device "A". Whether there is a locale is compared before its identifier, so a missing locale
    // never ties with a present one.
    return std::make_tuple(source.isDegenerate(), source.deviceIdentifier(), source.locale().has_value(),
                           source.locale() ? source.locale()->identifier() : std::string());
  };
  return key(*a) < key(*b);
}
