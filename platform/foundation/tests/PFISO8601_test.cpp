/*
 * Checks the conversion between PFDate and ISO 8601 text in both directions. Dates built from Unix
 * seconds are written with and without milliseconds, and text is read back into Unix seconds, next
 * to a table of malformed strings that must give no date. Later cases chain the two directions and
 * write dates whose seconds are huge or NaN.
 */
#include "platform/foundation/PFISO8601.h"

#include <gtest/gtest.h>

#include <limits>

TEST(PFISO8601Test, FormatsInGMT) {
  const PFDate may = PFDate::dateWithTimeIntervalSince1970(1714564800.123);
  EXPECT_EQ(PFISO8601StringFromDate(may), "2024-05-01T12:00:00Z");
  EXPECT_EQ(PFISO8601StringFromDate(may, true), "2024-05-01T12:00:00.123Z");
  // A PFDate built directly counts from the start of 2001, so its zero is not the Unix epoch.
  EXPECT_EQ(PFISO8601StringFromDate(PFDate(0)), "2001-01-01T00:00:00Z");
  // Before 1970 the second is still rounded down, not towards zero.
  EXPECT_EQ(PFISO8601StringFromDate(PFDate::dateWithTimeIntervalSince1970(-0.5)), "1969-12-31T23:59:59Z");
  EXPECT_EQ(PFISO8601StringFromDate(PFDate::dateWithTimeIntervalSince1970(-0.5), true), "1969-12-31T23:59:59.500Z");
  EXPECT_EQ(PFISO8601StringFromDate(PFDate::dateWithTimeIntervalSince1970(951782400), true), "2000-02-29T00:00:00.000Z");
  // Milliseconds round to the nearest and carry into the second: 1.9996 becomes 2.000.
  EXPECT_EQ(PFISO8601StringFromDate(PFDate::dateWithTimeIntervalSince1970(1.9996), true), "1970-01-01T00:00:02.000Z");
}

TEST(PFISO8601Test, ParsesGoodTextAndRejectsBadText) {
  const std::pair<const char*, double> good[] = {
      {"2024-05-01T12:00:00Z", 1714564800},
      {"2024-05-01T12:00:00.123Z", 1714564800.123},
      {"2024-05-01T12:00:00.5Z", 1714564800.5},
      {"2024-05-01T14:30:00+02:30", 1714564800},
      {"2024-05-01T09:00:00-03:00", 1714564800},
      {"1970-01-01T00:00:00Z", 0},
      {"1969-12-31T23:59:59Z", -1},
      {"2000-02-29T00:00:00Z", 951782400},
  };
  // The offset is taken off to reach GMT: 14:30 at +02:30 and 09:00 at -03:00 both mean 12:00Z.
  for (const auto& [text, unix] : good) {
    auto date = PFDateFromISO8601String(text);
    ASSERT_TRUE(date.has_value()) << text;
    EXPECT_NEAR(date->timeIntervalSince1970(), unix, 1e-6) << text;
  }
  // 1900 has no 29 February although 2000 does, because a century year must divide by 400.
  for (const char* bad :
       {"", "2024-05-01", "2024-05-01T12:00:00", "2024-05-01 12:00:00Z", "2024-5-01T12:00:00Z", "2024-13-01T00:00:00Z",
        "2024-00-10T00:00:00Z", "2023-02-29T00:00:00Z", "1900-02-29T00:00:00Z", "2024-04-31T00:00:00Z",
        "2024-05-01T24:00:00Z", "2024-05-01T12:60:00Z", "2024-05-01T12:00:60Z", "2024-05-01T12:00:00.Z",
        "2024-05-01T12:00:00.1234567890Z", "2024-05-01T12:00:00Zjunk", "2024-05-01T12:00:00+0200",
        "2024-05-01T12:00:00+24:00", "x2024-05-01T12:00:00Z", "2024-05-01t12:00:00z"}) {
    EXPECT_FALSE(PFDateFromISO8601String(bad).has_value()) << bad;
  }
}

TEST(PFISO8601Test, FormatAndParseAgree) {
  for (double unix : {0.0, 1714564800.25, -2208988800.0, 4102444799.999}) {
    const PFDate date = PFDate::dateWithTimeIntervalSince1970(unix);
    // Text holds whole milliseconds, so rounding may move a date by half of one, 0.0005 s.
    EXPECT_NEAR(PFDateFromISO8601String(PFISO8601StringFromDate(date, true))->timeIntervalSince1970(), unix, 5e-4);
  }
}

TEST(PFISO8601Test, DatesOutOfRangeAreWrittenAtTheBound) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double seconds : {1e300, -1e300, nan}) {
    const PFDate date = PFDate::dateWithTimeIntervalSince1970(seconds);
    EXPECT_FALSE(PFISO8601StringFromDate(date, true).empty()) << seconds;
    EXPECT_FALSE(PFISO8601StringFromDate(date, false).empty()) << seconds;
  }
  EXPECT_EQ(PFISO8601StringFromDate(PFDate::dateWithTimeIntervalSince1970(nan), false), "1970-01-01T00:00:00Z");
}
