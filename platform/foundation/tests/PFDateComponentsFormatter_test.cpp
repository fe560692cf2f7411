#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/foundation/PFDateComponentsFormatter.h"

namespace {

using Style = PFDateComponentsFormatterUnitsStyle;
constexpr std::uint32_t kHMS = PFCalendarUnitHour | PFCalendarUnitMinute | PFCalendarUnitSecond;
constexpr std::uint32_t kMS = PFCalendarUnitMinute | PFCalendarUnitSecond;
constexpr std::uint32_t kDHMS = PFCalendarUnitDay | kHMS;

struct Case {
  Style style;
  std::uint32_t units;
  std::uint32_t zeros;
  int maxUnits;
  double seconds;
  const char* want;
};

}  // namespace

TEST(PFDateComponentsFormatter, FormatsDurationsInEnglish) {
  PFScopedLocale locale("en_US");
  const std::uint32_t kDefault = PFZeroFormattingBehaviorDefault;
  const Case cases[] = {
      // Unit styles.
      {Style::Positional, kHMS, kDefault, 0, 3903, "1:05:03"},
      {Style::Abbreviated, kHMS, kDefault, 0, 3903, "1h 5m 3s"},
      {Style::Short, kHMS, kDefault, 0, 3903, "1 hr, 5 min, 3 sec"},
      {Style::Full, kHMS, kDefault, 0, 3903, "1 hour, 5 minutes, 3 seconds"},
      {Style::SpellOut, kHMS, kDefault, 0, 3903, "one hour, five minutes, three seconds"},
      {Style::Brief, kHMS, kDefault, 0, 3903, "1hr 5min 3sec"},
      {Style::Full, kDHMS, kDefault, 0, 90061, "1 day, 1 hour, 1 minute, 1 second"},
      {Style::Abbreviated, kHMS, kDefault, 0, 3900, "1h 5m"},  // default drops zero units
      {Style::Full, kHMS, kDefault, 0, 0, "0 seconds"},         // all zero keeps the smallest
      // Positional defaults keep at least two units and pad all but the first.
      {Style::Positional, kHMS, kDefault, 0, 5, "0:05"},
      {Style::Positional, kHMS, kDefault, 0, 3600, "1:00:00"},
      {Style::Positional, kMS, kDefault, 0, 3725, "62:05"},     // no hours allowed: minutes carry them
      {Style::Positional, kMS, PFZeroFormattingBehaviorNone, 0, 0, "0:00"},
      {Style::Positional, kHMS, PFZeroFormattingBehaviorNone, 0, 65, "0:01:05"},
      {Style::Positional, kHMS, PFZeroFormattingBehaviorPad, 0, 3903, "01:05:03"},
      {Style::Positional, kMS, PFZeroFormattingBehaviorNone, 0, 65.9, "1:05"},  // fractions cut off
      {Style::Positional, kMS, PFZeroFormattingBehaviorNone, 0, -65, "-1:05"},
      // Explicit zero behaviours.
      {Style::Short, kHMS, PFZeroFormattingBehaviorNone, 0, 3600, "1 hr, 0 min, 0 sec"},
      {Style::Short, kHMS, PFZeroFormattingBehaviorDropLeading | PFZeroFormattingBehaviorDropTrailing, 0, 3600, "1 hr"},
      {Style::Short, kHMS, PFZeroFormattingBehaviorDropLeading | PFZeroFormattingBehaviorDropTrailing, 0, 3605,
       "1 hr, 0 min, 5 sec"},
      {Style::Short, kHMS, PFZeroFormattingBehaviorDropMiddle, 0, 3605, "1 hr, 5 sec"},
      {Style::Short, kHMS, PFZeroFormattingBehaviorDropLeading, 0, 300, "5 min, 0 sec"},
      {Style::Short, kHMS, PFZeroFormattingBehaviorDropAll, 0, 0, "0 sec"},
      // One unit at most: the largest reached, smaller ones dropped, not rounded.
      {Style::Full, kDHMS, kDefault, 1, 3600, "1 hour"},
      {Style::Full, kDHMS, kDefault, 1, 5400, "1 hour"},
      {Style::Full, kDHMS, kDefault, 1, 3599, "59 minutes"},
      {Style::Full, kDHMS, kDefault, 1, 3500, "58 minutes"},
      {Style::Full, kDHMS, kDefault, 1, 86400, "1 day"},
      {Style::Short, kDHMS, kDefault, 1, 119, "1 min"},
      {Style::Brief, kDHMS, kDefault, 1, 59, "59sec"},
      {Style::Short, kHMS, PFZeroFormattingBehaviorDropLeading | PFZeroFormattingBehaviorDropTrailing, 1, -61, "-1 min"},
      {Style::Full, kDHMS, kDefault, 2, 90061, "1 day, 1 hour"},
      {Style::Positional, kHMS, kDefault, 2, 3903, "1:05"},
  };
  for (const auto& c : cases) {
    PFDateComponentsFormatter f;
    f.setUnitsStyle(c.style);
    f.setAllowedUnits(c.units);
    f.setZeroFormattingBehavior(c.zeros);
    f.setMaximumUnitCount(c.maxUnits);
    auto text = f.stringFromTimeInterval(c.seconds);
    ASSERT_TRUE(text) << c.seconds;
    EXPECT_EQ(*text, c.want) << "style " << static_cast<int>(c.style) << ", " << c.seconds << " s";
  }
}

TEST(PFDateComponentsFormatter, ComponentsAndUnformattableInput) {
  PFScopedLocale locale("en_US");
  PFDateComponentsFormatter f;
  f.setUnitsStyle(Style::Short);
  f.setAllowedUnits(kHMS);
  f.setZeroFormattingBehavior(PFZeroFormattingBehaviorDropLeading | PFZeroFormattingBehaviorDropTrailing);
  EXPECT_EQ(f.stringFromDateComponents({.hour = 1}), "1 hr");
  EXPECT_EQ(f.stringFromDateComponents({.minute = -1}), "-1 min");
  EXPECT_EQ(f.stringFromDateComponents({.minute = 90}), "1 hr, 30 min");

  EXPECT_FALSE(f.stringFromTimeInterval(std::nan("")));
  EXPECT_FALSE(f.stringFromTimeInterval(std::numeric_limits<double>::infinity()));
  f.setAllowedUnits(4);  // years only: not a unit this formatter knows
  EXPECT_FALSE(f.stringFromTimeInterval(60));
}

TEST(PFDateComponentsFormatter, UsesTheLocalesUnitNames) {
  PFDateComponentsFormatter f;
  f.setUnitsStyle(Style::Full);
  f.setAllowedUnits(kHMS);
  f.setLocale(PFLocale("de_DE"));
  EXPECT_EQ(f.stringFromTimeInterval(3720), "1 Stunde, 2 Minuten");
  f.setLocale(PFLocale("ru_RU"));
  EXPECT_EQ(f.stringFromTimeInterval(300), "5 минут");
}
