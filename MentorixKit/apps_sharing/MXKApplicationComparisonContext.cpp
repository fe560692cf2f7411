/*
 * Ranks two records or sources of one app for a reader's locale. The three public comparisons of
 * records and sources first settle whether each side has the app at all, and pass on to the
 * version-and-locale comparison when both do. That one decides by locale and reaches the version
 * when the locales leave a tie. The context is not changed by comparing, so one can serve a whole
 * sort.
 */
#include "MentorixKit/apps_sharing/MXKApplicationComparisonContext.h"

namespace {
// Identifiers must be equal in full, so en_US and en_GB do not match. Two absent locales do not
// match either: a context without a locale matches nothing.
bool comparisonLocalesMatch(const std::optional<PFLocale>& a, const std::optional<PFLocale>& b) {
  return a && b && a->identifier() == b->identifier();
}

int comparisonPresence(bool first, bool second) {
  if (first == second) return 0;
  return first ? 1 : -1;
}
}  // namespace

int MXKApplicationComparisonContext::compareVersionLocaleToOtherVersionOtherLocale(
    const MXKApplicationVersionRef& version, const std::optional<PFLocale>& locale,
    const MXKApplicationVersionRef& otherVersion, const std::optional<PFLocale>& otherLocale) const {
  const bool matches = comparisonLocalesMatch(locale_, locale);
  const bool otherMatches = comparisonLocalesMatch(locale_, otherLocale);
  // Locale outranks version: for a reader in fr_FR, version 1.0 named in fr_FR beats version 2.0
  // named in en_US.
  if (matches != otherMatches) return matches ? 1 : -1;
  if (!matches) {
    // Neither in the reader's locale: one without a locale beats one in a
    // foreign locale.
    if (!locale && otherLocale) return 1;
    if (locale && !otherLocale) return -1;
  }
  const auto& unknown = MXKApplicationVersion::unknownApplicationVersion();
  return (version ? *version : *unknown).compareTo(otherVersion ? *otherVersion : *unknown);
}

int MXKApplicationComparisonContext::compareApplicationToApplication(const MXKApplication& first,
                                                                     const MXKApplication& second) const {
  const bool firstMatches = first.bundleIdentifier() == bundleIdentifier_;
  const bool secondMatches = second.bundleIdentifier() == bundleIdentifier_;
  // A side with another bundle identifier loses to one that matches, whatever its version or
  // locale; if neither matches the result is 0.
  if (!firstMatches || !secondMatches) return comparisonPresence(firstMatches, secondMatches);
  return compareVersionLocaleToOtherVersionOtherLocale(first.version(), first.locale(), second.version(),
                                                       second.locale());
}

int MXKApplicationComparisonContext::compareApplicationSourceToApplication(const MXKApplicationSource& source,
                                                                           const MXKApplication& application) const {
  auto version = source.versionOfApplicationWithBundleIdentifier(bundleIdentifier_);
  const bool applicationMatches = application.bundleIdentifier() == bundleIdentifier_;
  // A null version from the source means that it lacks the app, which differs from the unknown
  // version used for a record without one.
  if (!version || !applicationMatches) return comparisonPresence(version != nullptr, applicationMatches);
  return compareVersionLocaleToOtherVersionOtherLocale(version, source.locale(), application.version(),
                                                       application.locale());
}

int MXKApplicationComparisonContext::compareApplicationSourceToApplicationSource(
    const MXKApplicationSource& first, const MXKApplicationSource& second) const {
  auto version = first.versionOfApplicationWithBundleIdentifier(bundleIdentifier_);
  auto otherVersion = second.versionOfApplicationWithBundleIdentifier(bundleIdentifier_);
  if (!version || !otherVersion) return comparisonPresence(version != nullptr, otherVersion != nullptr);
  return compareVersionLocaleToOtherVersionOtherLocale(version, first.locale(), otherVersion, second.locale());
}
