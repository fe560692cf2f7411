/*
 * Turns a number of seconds into a phrase in minutes, hours or days, after rounding to whole
 * seconds. The instance only holds the interval, so its text does not age; a caller makes a new
 * one to refresh it. The static functions need no instance and give the refresh period from a
 * date.
 */
#include "MentorixKit/client/MXKTimeIntervalAgoDescription.h"

#include <cmath>

#include "MentorixKit/client/MXKLocalizedCountFormat.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLocalizedString.h"

PF_LOCALIZED_TABLE("Localizable", {{"Just now", "Just now"}, {"Less than a minute ago", "Less than a minute ago"}});
PF_LOCALIZED_PLURALS("Localizable", {
    {"%ld minutes ago", {{"one", "%ld minute ago"}, {"other", "%ld minutes ago"}}},
    {"%ld hours ago", {{"one", "%ld hour ago"}, {"other", "%ld hours ago"}}},
    {"%ld days ago", {{"one", "%ld day ago"}, {"other", "%ld days ago"}}},
});

MXKTimeIntervalAgoDescription::MXKTimeIntervalAgoDescription(double timeIntervalAgo) : timeIntervalAgo_(timeIntervalAgo) {
  PF_ASSERT(timeIntervalAgo >= 0, "Time interval must be nonnegative to calculate the time ago");
}

std::shared_ptr<MXKTimeIntervalAgoDescription> MXKTimeIntervalAgoDescription::initWithDate(const PFDate& date) {
  // A date a little ahead of this computer's clock (a device whose clock runs
  // fast, a clock set back) reads as now rather than failing.
  const double ago = -date.timeIntervalSinceNow();
  // Keeps the constructor's assertion satisfied: a negative value, and a NaN too, fails the
  // comparison and becomes 0.
  return std::make_shared<MXKTimeIntervalAgoDescription>(ago > 0 ? ago : 0.0);
}

std::string MXKTimeIntervalAgoDescription::stringValue() const {
  // Halves away from zero; a NaN or a huge interval reads as the most days.
  const double rounded = std::round(timeIntervalAgo_);
  // Converting a double that does not fit the integer type is undefined, so the limit lies just
  // below 2^64, about 1.845e19. A NaN fails the comparison and takes the fallback.
  const unsigned long long s =
      rounded < 1.8e19 ? static_cast<unsigned long long>(rounded) : 18000000000000000000ull;
  if (s <= 10) return PFLocalizedString("Just now", "Localizable");
  if (s < 60) return PFLocalizedString("Less than a minute ago", "Localizable");
  // Division drops the remainder: 119 seconds give 1 minute and 7199 give 1 hour. The limits rise
  // from test to test, so the count is at least 1.
  if (s < 3600) return MXKLocalizedStringWithCount("%ld minutes ago", "Localizable", s / 60);
  if (s < 86400) return MXKLocalizedStringWithCount("%ld hours ago", "Localizable", s / 3600);
  return MXKLocalizedStringWithCount("%ld days ago", "Localizable", s / 86400);
}

double MXKTimeIntervalAgoDescription::updateIntervalForDate(const PFDate& date) {
  return updateIntervalForDateRelativeToDate(date, PFDate::now());
}

double MXKTimeIntervalAgoDescription::updateIntervalForDateRelativeToDate(const PFDate& date, const PFDate& now) {
  // Negative for a past date: 90 seconds ago is -90, which gives 60. Exactly 60 seconds ago also
  // gives 60, and a future date gives 1.
  const double since = date.timeIntervalSinceDate(now);
  if (since > -60) return 1.0;
  if (since > -3600) return 60.0;
  return 300.0;
}
