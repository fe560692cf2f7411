/*
 * Checks number and byte count formatting against tables of expected text, and parsing back from
 * text to numbers. A fixture fixes the locale so that separators and words do not depend on the
 * machine. Where a formatter is reused within a test, its settings carry over from one expectation
 * to the next, so the order of those lines matters.
 */
#include <gtest/gtest.h>

#include "platform/foundation/PFByteCountFormatter.h"
#include "platform/foundation/PFNumberFormatter.h"

namespace {
class PFNumberFormatterTest : public ::testing::Test {
 protected:
  // Lives as long as the test's fixture object, so formatters made in a test body start out in
  // this locale.
  PFScopedLocale locale_{"en_US"};
};
using NumberStyle = PFNumberFormatterStyle;
}  // namespace

TEST_F(PFNumberFormatterTest, StylesAndDigits) {
  struct Case {
    NumberStyle style;
    int minFraction, maxFraction;  // -1: the style's default
    int grouping;                  // -1: the style's default
    double value;
    const char* want;
  };
  // Ties go to the even neighbour in the other styles too: 2.25 with one digit gives "2.2", and
  // 0.125 as a percentage is 12.5, which gives "12%".
  const Case cases[] = {
      {NumberStyle::None, -1, -1, -1, 1234.5, "1234"},  // half-even
      {NumberStyle::None, -1, -1, -1, 1235.5, "1236"},
      {NumberStyle::None, -1, -1, -1, 42, "42"},
      {NumberStyle::Decimal, -1, -1, -1, 1234567.891, "1,234,567.891"},
      {NumberStyle::Decimal, -1, -1, -1, 0.12345, "0.123"},
      {NumberStyle::Decimal, -1, -1, 0, 1234.5, "1234.5"},
      {NumberStyle::Decimal, 2, 2, -1, 3, "3.00"},
      {NumberStyle::Decimal, -1, 1, -1, 2.25, "2.2"},
      {NumberStyle::Decimal, -1, -1, -1, -1500, "-1,500"},
      {NumberStyle::Percent, -1, -1, -1, 0.125, "12%"},
      {NumberStyle::Percent, 1, 1, -1, 0.125, "12.5%"},
      {NumberStyle::Percent, -1, -1, -1, 12.5, "1,250%"},
      {NumberStyle::SpellOut, -1, -1, -1, 123, "one hundred twenty-three"},
  };
  for (const auto& c : cases) {
    PFNumberFormatter f;
    f.setNumberStyle(c.style);
    if (c.minFraction >= 0) f.setMinimumFractionDigits(c.minFraction);
    if (c.maxFraction >= 0) f.setMaximumFractionDigits(c.maxFraction);
    if (c.grouping >= 0) f.setUsesGroupingSeparator(c.grouping != 0);
    EXPECT_EQ(f.stringFromNumber(c.value), c.want) << c.value;
  }
  PFNumberFormatter f;
  f.setNumberStyle(NumberStyle::Decimal);
  // The value is 2^53 + 1. Passing through a double would turn the final 3 into a 2.
  EXPECT_EQ(f.stringFromInteger(9007199254740993), "9,007,199,254,740,993");  // beyond a double's precision
  // Changing the locale on a formatter already in use must swap its separators.
  f.setLocale(PFLocale("de_DE"));
  EXPECT_EQ(f.stringFromNumber(1234.5), "1.234,5");
  EXPECT_EQ(PFNumberFormatter::localizedStringFromNumber(150, NumberStyle::None), "150");
}

TEST_F(PFNumberFormatterTest, ParsesWholeTextsOnly) {
  PFNumberFormatter none;
  EXPECT_EQ(none.numberFromString("42"), 42);
  EXPECT_EQ(none.numberFromString("-7"), -7);
  EXPECT_EQ(none.numberFromString("1.5"), 1.5);
  // Text that does not parse as a whole gives an empty result, not zero and not the leading
  // number.
  EXPECT_FALSE(none.numberFromString(""));
  EXPECT_FALSE(none.numberFromString("12abc"));
  EXPECT_FALSE(none.numberFromString("abc"));

  PFNumberFormatter decimal;
  decimal.setNumberStyle(NumberStyle::Decimal);
  EXPECT_EQ(decimal.numberFromString("1,234.5"), 1234.5);
  decimal.setLocale(PFLocale("de_DE"));
  EXPECT_EQ(decimal.numberFromString("1.234,5"), 1234.5);

  PFNumberFormatter percent;
  percent.setNumberStyle(NumberStyle::Percent);
  // Parsing undoes the scaling by 100 that formatting applies.
  EXPECT_EQ(percent.numberFromString("25%"), 0.25);
}

TEST_F(PFNumberFormatterTest, ByteCounts) {
  using CS = PFByteCountFormatterCountStyle;
  struct Case {
    long long bytes;
    const char* file;
    const char* memory;
  };
  // File style counts in thousands and memory style in 1024s, so 999999 is 999.999 KB or about
  // 976.6 KB. The first rounds to 1000 KB and is shown as "1 MB", the second as "977 KB". The rows
  // show no decimals for KB, up to one for MB and up to two for GB and TB.
  const Case cases[] = {
      {0, "Zero KB", "Zero KB"},
      {1, "1 byte", "1 byte"},
      {999, "999 bytes", "999 bytes"},
      {1000, "1 KB", "1,000 bytes"},
      {1024, "1 KB", "1 KB"},
      {12345, "12 KB", "12 KB"},
      {999999, "1 MB", "977 KB"},  // rounding to a whole next unit moves up
      {1234567, "1.2 MB", "1.2 MB"},
      {12345678, "12.3 MB", "11.8 MB"},
      {1234567890, "1.23 GB", "1.15 GB"},
      {1500000000000, "1.5 TB", "1.36 TB"},
      {-2048, "-2 KB", "-2 KB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PFByteCountFormatter::stringFromByteCount(c.bytes, CS::File), c.file) << c.bytes;
    EXPECT_EQ(PFByteCountFormatter::stringFromByteCount(c.bytes, CS::Memory), c.memory) << c.bytes;
  }

  PFByteCountFormatter f;
  f.setAllowsNonnumericFormatting(false);
  EXPECT_EQ(f.stringFromByteCount(0), "0 bytes");
  f.setAllowedUnits(PFByteCountFormatterUseKB);
  EXPECT_EQ(f.stringFromByteCount(5000000), "5,000 KB");
  // With KB as the sole allowed unit, 300 bytes is 0.3 KB and rounds to zero instead of falling
  // back to bytes.
  EXPECT_EQ(f.stringFromByteCount(300), "0 KB");
  f.setAllowedUnits(PFByteCountFormatterUseMB);
  f.setIncludesUnit(false);
  EXPECT_EQ(f.stringFromByteCount(2500000), "2.5");
  f.setIncludesUnit(true);
  f.setIncludesCount(false);
  EXPECT_EQ(f.stringFromByteCount(2500000), "MB");
  f.setAllowedUnits(PFByteCountFormatterUseBytes);
  // The count is still hidden from above, yet it decides the singular form of the unit.
  EXPECT_EQ(f.stringFromByteCount(1), "byte");
}
