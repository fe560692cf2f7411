/*
 * Formats durations and date components as text and compares the result with the exact wording
 * expected. The main test is a table whose rows choose a style, the allowed units, the treatment
 * of zero units and a unit limit, which together decide which units appear. The other tests cover
 * components as input, values that cannot be formatted, and unit names in other languages. English
 * tests pin the locale first, since the wording depends on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/foundation/PFDateComponentsFormatter.h"

namespace {

using UnitsStyle = PFDateComponentsFormatterUnitsStyle;
constexpr std::uint32_t kHMS = PFCalendarUnitHour | PFCalendarUnitMinute | PFCalendarUnitSecond;
// Leaves out hours, so minutes may run past 59: 3725 seconds is 62 * 60 + 5 and reads "62:05".
constexpr std::uint32_t kMS = PFCalendarUnitMinute | PFCalendarUnitSecond;
constexpr std::uint32_t kDHMS = PFCalendarUnitDay | kHMS;

// One row of the table. The units and zeros are bit masks that may combine several flags, and a
// maxUnits of 0 sets no limit.
struct Case {
  UnitsStyle style;
  std::uint32_t units;
  std::uint32_t zeros;
  int maxUnits;
  double seconds;
  const char* want;
};

}  // namespace

TEST(PFDateComponentsFormatter, FormatsDurationsInEnglish) {
  // The formatters below are given no locale of their own, so the English texts rest on this one.
  PFScopedLocale locale("en_US");
  const std::uint32_t kDefault = PFZeroFormattingBehaviorDefault;
  // The recurring inputs split up as 3903 = 3600 + 5 * 60 + 3 and 90061 = 86400 + 3600 + 60 + 1,
  // which gives every unit a non-zero amount. Inputs such as 3600 and 3605 leave zero units at the
  // end or in the middle, where the zero behaviours differ.
  const Case cases[] = {
      // Unit styles.
      {UnitsStyle::Positional, kHMS, kDefault, 0, 3903, "1:05:03"},
      {UnitsStyle::Abbreviated, kHMS, kDefault, 0, 3903, "1h 5m 3s"},
      {UnitsStyle::Short, kHMS, kDefault, 0, 3903, "1 hr, 5 min, 3 sec"},
      {UnitsStyle::Full, kHMS, kDefault, 0, 3903, "1 hour, 5 minutes, 3 seconds"},
      {UnitsStyle::SpellOut, kHMS, kDefault, 0, 3903, "one hour, five minutes, three seconds"},
      {UnitsStyle::Brief, kHMS, kDefault, 0, 3903, "1hr 5min 3sec"},
      {UnitsStyle::Full, kDHMS, kDefault, 0, 90061, "1 day, 1 hour, 1 minute, 1 second"},
      {UnitsStyle::Abbreviated, kHMS, kDefault, 0, 3900, "1h 5m"},  // default drops zero units
      {UnitsStyle::Full, kHMS, kDefault, 0, 0, "0 seconds"},         // all zero keeps the smallest
      // Positional defaults keep at least two units and pad all but the first.
      {UnitsStyle::Positional, kHMS, kDefault, 0, 5, "0:05"},
      {UnitsStyle::Positional, kHMS, kDefault, 0, 3600, "1:00:00"},
      {UnitsStyle::Positional, kMS, kDefault, 0, 3725, "62:05"},     // no hours allowed: minutes carry them
      {UnitsStyle::Positional, kMS, PFZeroFormattingBehaviorNone, 0, 0, "0:00"},
      {UnitsStyle::Positional, kHMS, PFZeroFormattingBehaviorNone, 0, 65, "0:01:05"},
      {UnitsStyle::Positional, kHMS, PFZeroFormattingBehaviorPad, 0, 3903, "01:05:03"},
      {UnitsStyle::Positional, kMS, PFZeroFormattingBehaviorNone, 0, 65.9, "1:05"},  // fractions cut off
      {UnitsStyle::Positional, kMS, PFZeroFormattingBehaviorNone, 0, -65, "-1:05"},
      // Explicit zero behaviours.
      {UnitsStyle::Short, kHMS, PFZeroFormattingBehaviorNone, 0, 3600, "1 hr, 0 min, 0 sec"},
      {UnitsStyle::Short, kHMS, PFZeroFormattingBehaviorDropLeading | PFZeroFormattingBehaviorDropTrailing, 0, 3600, "1 hr"},
      {UnitsStyle::Short, kHMS, PFZeroFormattingBehaviorDropLeading | PFZeroFormattingBehaviorDropTrailing, 0, 3605,
       "1 hr, 0 min, 5 sec"},
      {UnitsStyle::Short, kHMS, PFZeroFormattingBehaviorDropMiddle, 0, 3605, "1 hr, 5 sec"},
      {UnitsStyle::Short, kHMS, PFZeroFormattingBehaviorDropLeading, 0, 300, "5 min, 0 sec"},
      {UnitsStyle::Short, kHMS, PFZeroFormattingBehaviorDropAll, 0, 0, "0 sec"},
      // One unit at most: the largest reached, smaller ones dropped, not rounded.
      {UnitsStyle::Full, kDHMS, kDefault, 1, 3600, "1 hour"},
      {UnitsStyle::Full, kDHMS, kDefault, 1, 5400, "1 hour"},
      {UnitsStyle::Full, kDHMS, kDefault, 1, 3599, "59 minutes"},
      {UnitsStyle::Full, kDHMS, kDefault, 1, 3500, "58 minutes"},
      {UnitsStyle::Full, kDHMS, kDefault, 1, 86400, "1 day"},
      {UnitsStyle::Short, kDHMS, kDefault, 1, 119, "1 min"},
      {UnitsStyle::Brief, kDHMS, kDefault, 1, 59, "59sec"},
      {UnitsStyle::Short, kHMS, PFZeroFormattingBehaviorDropLeading | PFZeroFormattingBehaviorDropTrailing, 1, -61, "-1 min"},
      {UnitsStyle::Full, kDHMS, kDefault, 2, 90061, "1 day, 1 hour"},
      {UnitsStyle::Positional, kHMS, kDefault, 2, 3903, "1:05"},
  };
  for (const auto& c : cases) {
    // A new formatter for each row keeps settings from leaking into the next.
    PFDateComponentsFormatter f;
    f.setUnitsStyle(c.style);
    f.setAllowedUnits(c.units);
    f.setZeroFormattingBehavior(c.zeros);
    f.setMaximumUnitCount(c.maxUnits);
    auto text = f.stringFromTimeInterval(c.seconds);
    // Stops the test here when there is no text, because the next line dereferences it.
    ASSERT_TRUE(text) << c.seconds;
    EXPECT_EQ(*text, c.want) << "style " << static_cast<int>(c.style) << ", " << c.seconds << " s";
  }
}

TEST(PFDateComponentsFormatter, ComponentsAndUnformattableInput) {
  PFScopedLocale locale("en_US");
  PFDateComponentsFormatter f;
  f.setUnitsStyle(UnitsStyle::Short);
  f.setAllowedUnits(kHMS);
  f.setZeroFormattingBehavior(PFZeroFormattingBehaviorDropLeading | PFZeroFormattingBehaviorDropTrailing);
  EXPECT_EQ(f.stringFromDateComponents({.hour = 1}), "1 hr");
  // The sign stands once in front of the whole text, as it does for a negative interval.
  EXPECT_EQ(f.stringFromDateComponents({.minute = -1}), "-1 min");
  // Components are carried over into larger units and not printed as given: 90 minutes become 1
  // hour and 30 minutes.
  EXPECT_EQ(f.stringFromDateComponents({.minute = 90}), "1 hr, 30 min");

  // Neither NaN nor infinity can be split into units, so the result is empty and not some
  // placeholder text.
  EXPECT_FALSE(f.stringFromTimeInterval(std::nan("")));
  EXPECT_FALSE(f.stringFromTimeInterval(std::numeric_limits<double>::infinity()));
  f.setAllowedUnits(4);  // years only: not a unit this formatter knows
  EXPECT_FALSE(f.stringFromTimeInterval(60));
}

TEST(PFDateComponentsFormatter, UsesTheLocalesUnitNames) {
  PFDateComponentsFormatter f;
  f.setUnitsStyle(UnitsStyle::Full);
  f.setAllowedUnits(kHMS);
  // No scoped locale is set in this test, so the German wording has to come from the formatter's
  // own setting. 3720 seconds is 1 hour and 2 minutes, and the zero seconds are dropped without a
  // zero behaviour being set.
  f.setLocale(PFLocale("de_DE"));
  EXPECT_EQ(f.stringFromTimeInterval(3720), "1 Stunde, 2 Minuten");
  f.setLocale(PFLocale("ru_RU"));
  // Russian chooses the noun's form by the number: 5 takes this one, while 1 and 2 would each take
  // another. A plain singular and plural pair would not do.
  EXPECT_EQ(f.stringFromTimeInterval(300), "5 минут");
}
