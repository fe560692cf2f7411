#include <gtest/gtest.h>

#include "MentorixKit/core/values/MXKDateComponentsFormatterAdditions.h"
#include "MentorixKit/core/graphics/MXKRectUtilities.h"
#include "MentorixKit/core/values/MXKStringAdditions.h"
#include "platform/foundation/PFLogger.h"

namespace {

PFRect PFRectMake(double x, double y, double width, double height) { return {{x, y}, {width, height}}; }

TEST(IPAddressTest, BytesInNetworkOrderReadLittleEndian) {
  PFLogCapture capture;
  EXPECT_EQ(mxk_IPAddressIntegerValue("1.2.3.4"), 0x04030201);
  EXPECT_EQ(mxk_IPAddressIntegerValue("255.255.255.255"), 0xFFFFFFFFll);
  EXPECT_FALSE(capture.contains("not a valid"));
  for (const char* bad : {"1.2.3", "", "1.2.3.4.5", "256.1.1.1", "::1", "1.2.3.4 "})
    EXPECT_EQ(mxk_IPAddressIntegerValue(bad), 0) << bad;
  EXPECT_EQ(mxk_IPAddressIntegerValue(std::string_view("1.2.3.4\0x", 9)), 0);
  EXPECT_TRUE(capture.contains("String is not a valid IP address"));
  for (int i = 0; i < 20; ++i) EXPECT_NE(mxk_IPAddressIntegerValue(mxk_randomIPv4AddressString()), -1);
}

TEST(FileNameSanitiserTest, Table) {
  struct Case {
    std::string name, replacement, expected;
  };
  const std::vector<Case> cases = {
      {"a/b:c", "-", "a-b-c"},
      {"line one\nline two", "-", "line oneline two"},
      {"crlf\r\nend", "", "crlfend"},
      {"q?%*|\"<>,&\\", "", "q"},
      {"plain name.txt", "-", "plain name.txt"},
      {"../../etc/passwd", "", "etcpasswd"},
      {"../../etc/passwd", "_", "____etc_passwd"},
      {"..", "", "_"},
      {".", "", "_"},
      {"", "", "_"},
      {"///", "", "_"},
      {".hidden", "", "hidden"},
      {"...x", "-", "-.x"},
      {"tab\there\x01\x7F", "_", "tab_here__"},
      {"c1\xC2\x85next\xE2\x80\xA8line", "", "c1nextline"},
      {"bell\xC2\x9Bz", "-", "bell-z"},
      {"bad\xFFutf8", "", "bad_utf8"},
      {"a/b", "/", "a_b"},      // a hostile replacement cannot add a separator
      {"a...b", ".", "a_b"},    // nor bring ".." back
      {"\xE2\x80\xA9", "", "_"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mxk_stringBySanitizingFileNameWithReplacement(c.name, c.replacement), c.expected)
        << "'" << c.name << "' with '" << c.replacement << "'";
  }
  EXPECT_EQ(mxk_stringBySanitizingFileNameWithReplacement(std::string("nul\0byte", 8), ""), "nulbyte");
  const std::string longName(1000, 'x');
  EXPECT_EQ(mxk_stringBySanitizingFileName(longName).size(), 255u);
  EXPECT_EQ(mxk_stringBySanitizingFileName("a/b"), "ab");
}

TEST(DurationFormatterTest, RoundsToAnHourOrADayAndShowsOneUnit) {
  struct Case {
    double seconds;
    double rounded;
  };
  for (const Case c : {Case{3580, 3600}, Case{3570, 3600}, Case{3569, 3569}, Case{86000, 86400}, Case{84600, 86400},
                       Case{3500, 3500}, Case{86401, 86401}})
    EXPECT_EQ(mxk_roundedTimeInterval(c.seconds), c.rounded) << c.seconds;
  const auto full = PFDateComponentsFormatterUnitsStyle::Full;
  EXPECT_EQ(mxk_activityTimeStringFromTimeIntervalStyle(3580, full),
            mxk_sharedFullFormatter().stringFromTimeInterval(3600).value());
  EXPECT_EQ(mxk_activityTimeStringFromTimeIntervalStyle(86000, full),
            mxk_sharedFullFormatter().stringFromTimeInterval(86400).value());
  EXPECT_EQ(mxk_activityTimeStringFromTimeIntervalStyle(3500, full),
            mxk_sharedFullFormatter().stringFromTimeInterval(3500).value());
  EXPECT_NE(mxk_activityTimeStringFromTimeIntervalStyle(3500, full),
            mxk_sharedFullFormatter().stringFromTimeInterval(3600).value());
  EXPECT_EQ(&sharedFormatterForStyle(PFDateComponentsFormatterUnitsStyle::Brief), &mxk_sharedBriefFormatter());
  EXPECT_EQ(&sharedFormatterForStyle(PFDateComponentsFormatterUnitsStyle::Short), &mxk_sharedShortFormatter());
  EXPECT_EQ(&sharedFormatterForStyle(PFDateComponentsFormatterUnitsStyle::SpellOut), &mxk_sharedFullFormatter());
}

TEST(RectUtilitiesTest, Table) {
  const PFRect frame = PFRectMake(10, 10, 100, 100);
  EXPECT_EQ(MXKRectUtilities::aspectFitFrameForViewOfSizeInFrame({200, 100}, frame), PFRectMake(10, 35, 100, 50));
  EXPECT_EQ(MXKRectUtilities::aspectFillFrameForViewOfSizeInFrame({200, 100}, frame), PFRectMake(-40, 10, 200, 100));
  EXPECT_EQ(MXKRectUtilities::rectWithSizeInCenterOfContainingRect({4, 3}, PFRectMake(5, 5, 200, 300)),
            PFRectMake(0, 75, 200, 150));
  EXPECT_EQ(MXKRectUtilities::rectWithSizeInCenterOfContainingRect({3, 4}, PFRectMake(0, 0, 300, 200)),
            PFRectMake(75, 0, 150, 200));
  EXPECT_EQ(MXKRectUtilities::rectByTruncatingHeightOfRectToHeight(frame, 40).size.height, 40);
  EXPECT_EQ(MXKRectUtilities::rectByTruncatingHeightOfRectToHeight(frame, 400).size.height, 100);
  EXPECT_EQ(MXKRectUtilities::rectByTranslatingOriginOfRectByVector(frame, {1, -2}), PFRectMake(11, 8, 100, 100));
  EXPECT_TRUE(MXKRectUtilities::isTopOfRectOnOrBelowTopOfRect(frame, PFRectMake(0, 10, 1, 1)));
  EXPECT_EQ(MXKStringFromCGSize({1, 2.5}), "{1, 2.5}");
  EXPECT_EQ(MXKStringFromCGSize({0.1, -3}), "{0.10000000000000001, -3}");
}

}  // namespace
