#pragma once
// Which of two records or sources of one app is better for a reader in one
// locale. Every comparison answers +1 when the first wins, -1 when the
// second does, 0 when neither: a name in the reader's locale first, then one
// without a locale over one in a foreign locale, then the higher version.

#include <optional>
#include <string>

#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKApplicationSource.h"
#include "platform/foundation/PFLocale.h"

class MXKApplicationComparisonContext {
 public:
  MXKApplicationComparisonContext(std::string bundleIdentifier, std::optional<PFLocale> locale)
      : bundleIdentifier_(std::move(bundleIdentifier)), locale_(std::move(locale)) {}

  const std::string& bundleIdentifier() const { return bundleIdentifier_; }
  const std::optional<PFLocale>& locale() const { return locale_; }

  int compareApplicationToApplication(const MXKApplication& first, const MXKApplication& second) const;
  int compareApplicationSourceToApplication(const MXKApplicationSource& source, const MXKApplication& application) const;
  int compareApplicationSourceToApplicationSource(const MXKApplicationSource& first,
                                                  const MXKApplicationSource& second) const;
  // An absent version counts as the unknown version.
  int compareVersionLocaleToOtherVersionOtherLocale(const MXKApplicationVersionRef& version,
                                                    const std::optional<PFLocale>& locale,
                                                    const MXKApplicationVersionRef& otherVersion,
                                                    const std::optional<PFLocale>& otherLocale) const;

 private:
  std::string bundleIdentifier_;
  std::optional<PFLocale> locale_;
};
