/*
 * Formats one fixed instant, or offsets from it, and compares the text exactly. The fixture pins
 * an English locale, and the tests set the time zone and the reference day themselves, so results
 * do not depend on the machine or the day of the run. Styles come first, then relative day words,
 * then patterns, which take precedence over both.
 */
#include <gtest/gtest.h>

#include "platform/foundation/PFDateFormatter.h"

namespace {

using DateStyle = PFDateFormatterStyle;
// 2023-11-14 22:13:20 UTC, a Tuesday.
const PFDate kDate = PFDate::dateWithTimeIntervalSince1970(1700000000);
// In seconds. The relative tests run in GMT, which has no clock changes, so adding this keeps the
// time of day.
constexpr double kDay = 86400;

// ICU puts a narrow no-break space before AM/PM.
#define NNBSP "\u202F"

// Holds the locale for the length of a test; only a formatter given its own locale departs from
// it.
class PFDateFormatterTest : public ::testing::Test {
 protected:
  PFScopedLocale locale_{"en_US"};
};

}  // namespace

TEST_F(PFDateFormatterTest, StylesInEnglish) {
  struct Case {
    DateStyle date, time;
    const char* want;
  };
  // Date and time are joined by a comma in the short style but by "at" in the long one, and with
  // both styles None the text is empty.
  const Case cases[] = {
      {DateStyle::Short, DateStyle::None, "11/14/23"},
      {DateStyle::Medium, DateStyle::None, "Nov 14, 2023"},
      {DateStyle::Long, DateStyle::None, "November 14, 2023"},
      {DateStyle::Full, DateStyle::None, "Tuesday, November 14, 2023"},
      {DateStyle::None, DateStyle::Short, "10:13" NNBSP "PM"},
      {DateStyle::None, DateStyle::Medium, "10:13:20" NNBSP "PM"},
      {DateStyle::Short, DateStyle::Short, "11/14/23, 10:13" NNBSP "PM"},
      {DateStyle::Long, DateStyle::Short, "November 14, 2023 at 10:13" NNBSP "PM"},
      {DateStyle::None, DateStyle::None, ""},
  };
  for (const auto& c : cases) {
    PFDateFormatter f;
    f.setTimeZone("GMT");
    f.setDateStyle(c.date);
    f.setTimeStyle(c.time);
    EXPECT_EQ(f.stringFromDate(kDate), c.want);
  }
}

TEST_F(PFDateFormatterTest, RelativeDaysUseTheLocalesWords) {
  struct Case {
    double dateOffset;  // from kDate
    DateStyle time;
    const char* want;
  };
  // The offset 2 * 3600 + 17 * 60 turns 22:13:20 into 00:30:20 on the 15th, barely two hours later
  // yet tomorrow. Going back 22 hours gives 00:13:20, still on the 14th and so today. Two days
  // away there is no word, and the date style is used again.
  const Case cases[] = {
      {0, DateStyle::Short, "Today, 10:13" NNBSP "PM"},
      {-kDay, DateStyle::Short, "Yesterday, 10:13" NNBSP "PM"},
      {kDay, DateStyle::None, "Tomorrow"},
      // Days are calendar days in the formatter's zone, not 24-hour spans:
      // 22:13 on the 14th to 00:30 on the 15th is tomorrow.
      {2 * 3600 + 17 * 60, DateStyle::None, "Tomorrow"},
      {-22 * 3600, DateStyle::None, "Today"},
      {-2 * kDay, DateStyle::None, "11/12/23"},
      {3 * kDay, DateStyle::Short, "11/17/23, 10:13" NNBSP "PM"},
  };
  for (const auto& c : cases) {
    PFDateFormatter f;
    f.setTimeZone("GMT");
    f.setDateStyle(DateStyle::Short);
    f.setTimeStyle(c.time);
    f.setDoesRelativeDateFormatting(true);
    f.setRelativeReferenceDate(kDate);
    EXPECT_EQ(f.stringFromDate(kDate.dateByAddingTimeInterval(c.dateOffset)), c.want) << c.dateOffset;
  }
  // The word replaces the date, but the date style still chooses how the time is joined on: "at"
  // here, a comma in the short rows above.
  PFDateFormatter f;
  f.setTimeZone("GMT");
  f.setDateStyle(DateStyle::Long);
  f.setTimeStyle(DateStyle::Short);
  f.setDoesRelativeDateFormatting(true);
  f.setRelativeReferenceDate(kDate);
  EXPECT_EQ(f.stringFromDate(kDate), "Today at 10:13" NNBSP "PM");
}

TEST_F(PFDateFormatterTest, TimeZonesPatternsAndLocales) {
  PFDateFormatter f;
  f.setDateFormat("yyyy-MM-dd HH:mm:ss zzz");
  f.setTimeZone("GMT");
  EXPECT_EQ(f.stringFromDate(kDate), "2023-11-14 22:13:20 GMT");
  f.setTimeZone("Asia/Tokyo");
  // Tokyo is nine hours ahead, which moves the date on to the 15th.
  EXPECT_EQ(f.stringFromDate(kDate), "2023-11-15 07:13:20 GMT+9");
  // An unknown zone falls back to GMT; the Tokyo setting does not stay in force.
  f.setTimeZone("No/Such_Zone");
  EXPECT_EQ(f.stringFromDate(kDate), "2023-11-14 22:13:20 GMT");

  // A pattern outranks styles and relative days.
  f.setTimeZone("GMT");
  f.setDateFormat("EEEE");
  // Styles set after the pattern do not displace it, so the order of these calls does not matter
  // here.
  f.setDateStyle(DateStyle::Short);
  f.setDoesRelativeDateFormatting(true);
  f.setRelativeReferenceDate(kDate);
  EXPECT_EQ(f.stringFromDate(kDate), "Tuesday");

  PFDateFormatter german;
  german.setTimeZone("GMT");
  german.setLocale(PFLocale("de_DE"));
  german.setDateStyle(DateStyle::Medium);
  german.setDoesRelativeDateFormatting(true);
  // The reference is one day after kDate, which makes kDate yesterday.
  german.setRelativeReferenceDate(kDate.dateByAddingTimeInterval(kDay));
  EXPECT_EQ(german.stringFromDate(kDate), "Gestern");
  german.setDoesRelativeDateFormatting(false);
  EXPECT_EQ(german.stringFromDate(kDate), "14.11.2023");
}
