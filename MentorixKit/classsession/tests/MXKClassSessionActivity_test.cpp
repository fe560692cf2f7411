// App activities from a merged event log, their rounding at the session's
// edges, the summary value's coding, and the usage figures the app computes
// from it.
#include <gtest/gtest.h>

#include <algorithm>

#include "MentorixKit/classsession/MXKAppActivity.h"
#include "MentorixKit/classsession/MXKAppUsageMetrics.h"
#include "MentorixKit/classsession/MXKClassSessionActivity.h"
#include "MentorixKit/classsession/MXKFetchClassSessionActivityOperation.h"
#include "MentorixKit/classsession/MXKFetchClassSessionActivityResultObject.h"
#include "MentorixKit/classsession/MXKLogEventAdditions.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"

namespace {

// Every time in these tests is an offset in seconds from one fixed instant, so events, ranges and
// expected results line up exactly and don't depend on the clock.
PFDate activityAt(double seconds) {
  return PFDate::dateWithTimeIntervalSince1970(1700000000.0).dateByAddingTimeInterval(seconds);
}

// The platform and primary app keys go into the user info only when the caller passes them. A test
// can therefore tell an event that lacks a key from one that carries a value, which the checks on
// frontmost apps rely on.
LSKLogEventRef appsAt(double at, std::vector<std::string> apps, std::optional<std::int64_t> platform = std::nullopt,
                      std::optional<std::string> primary = std::nullopt) {
  PFValue::Dictionary info{{LSKOpenAppsDidChangeEventBundleIdentifiersUserInfoKey, PFValue(PFValue::Array(apps.begin(), apps.end()))}};
  if (platform) info[LSKOpenAppsDidChangeEventPlatformUserInfoKey] = PFValue(*platform);
  if (primary) info[LSKOpenAppsDidChangeEventPrimaryBundleIdentifierUserInfoKey] = PFValue(*primary);
  return std::make_shared<LSKLogEvent>(std::string(LSKOpenAppsDidChangeEventName), activityAt(at), std::move(info));
}

// The descriptor holds the platform as well as the bundle, so an activity built here with platform
// 2 is found again only through a descriptor that also says 2.
std::shared_ptr<MXKAppActivity> app(const std::string& bundle, double start, double end, std::uint64_t platform = 1) {
  return std::make_shared<MXKAppActivity>(MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(bundle, platform),
                                          std::make_shared<MXKDateRange>(activityAt(start), activityAt(end)));
}

// "bundle start-end" per activity, sorted.
std::vector<std::string> lines(const MXKActivitySet& activities) {
  std::vector<std::string> out;
  for (const auto& activity : activities) {
    // Each member must be an MXKAppActivity, since the cast result is dereferenced without a
    // check.
    auto a = std::dynamic_pointer_cast<MXKAppActivity>(activity);
    char text[160];
    // Times are printed relative to activityAt(0) with one decimal, which is enough to keep an end
    // at 560.1 apart from one at 560.0.
    std::snprintf(text, sizeof text, "%s %.1f-%.1f", a->appDescriptor()->bundleIdentifier().c_str(),
                  a->dateRange()->startDate().timeIntervalSinceDate(activityAt(0)),
                  a->dateRange()->endDate().timeIntervalSinceDate(activityAt(0)));
    out.push_back(text);
  }
  // Sorting makes the comparison independent of the set's iteration order. The order is that of
  // text, not of time: "a 100.0" comes before "a 20.0", and expected lists must be written that
  // way.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ClassSessionActivityTest, OpenAppsEventsBecomeActivitiesClosedByDisconnectionsAndTheEnd) {
  // App a is missing from the list at 10 and closes there. App b is in the lists at 0, 10 and 20,
  // so it stays one activity until the disconnection at 30, which also closes c. The lock state
  // event at 25 ends nothing. The connection at 40 reopens nothing by itself: a starts again only
  // with the list at 45 and, still open, is closed by the log's end at 60.
  auto log = std::make_shared<LSKEventLog>(
      activityAt(0), activityAt(60),
      std::vector<LSKLogEventRef>{appsAt(0, {"a", "b"}), appsAt(10, {"b"}), appsAt(20, {"b", "c"}),
                                  std::make_shared<LSKLogEvent>(std::string(LSKLockStateDidChangeEventName), activityAt(25)),
                                  mxk_disconnectionEventWithDate(activityAt(30)), mxk_connectionEventWithDate(activityAt(40)),
                                  appsAt(45, {"a"})});
  // The events in this log carry no platform key, yet they count for the requested platform 1.
  EXPECT_EQ(lines(MXKAppActivity::appActivitiesWithEventLogPlatform(log, 1)),
            (std::vector<std::string>{"a 0.0-10.0", "a 45.0-60.0", "b 0.0-30.0", "c 20.0-30.0"}));
  EXPECT_TRUE(MXKAppActivity::appActivitiesWithEventLogPlatform(nullptr, 1).empty());
  // A log without open-apps events has no activities.
  EXPECT_TRUE(MXKAppActivity::appActivitiesWithEventLogPlatform(
                  std::make_shared<LSKEventLog>(activityAt(0), activityAt(9), std::vector<LSKLogEventRef>{}), 1)
                  .empty());
  // On the desktop only the frontmost app counts; without one, all of them.
  EXPECT_EQ(MXKAppActivity::bundleIdentifiersForEvent(*appsAt(0, {"x", "y"}, 2, "y")), (std::set<std::string>{"y"}));
  EXPECT_EQ(MXKAppActivity::bundleIdentifiersForEvent(*appsAt(0, {"x", "y"}, 2)), (std::set<std::string>{"x", "y"}));
  // On platform 1 a primary app in the event doesn't narrow the result.
  EXPECT_EQ(MXKAppActivity::bundleIdentifiersForEvent(*appsAt(0, {"x", "y"}, 1, "y")), (std::set<std::string>{"x", "y"}));
}

TEST(ClassSessionActivityTest, ActivitiesAreRoundedAtTheSessionsEdges) {
  const MXKDateRange session(activityAt(0), activityAt(600));
  struct Case {
    const char* what;
    MXKActivitySet activities;
    // Seconds from activityAt(0), like the times in the activities; the loop below turns it into a
    // date.
    double lastDataPoint;
    std::vector<std::string> expected;
  };
  // At the start, only activities sharing the earliest start move: a and b at 8 go to 0, while c
  // at 9 stays although it is nearly as close. At the end, two things must hold: the activity
  // reaches the last data point, and the gap from there to the session's end is small enough. With
  // data ending at 560 the gap is 40 and a runs on to 600; with 530 it is 70 and a keeps 530.1. In
  // the last case the gap is only 10, but a closed at 560, before the data ended at 590.
  const std::vector<Case> cases{
      {"8 s after the start: both apps opened then start with the session",
       {app("a", 8, 100), app("b", 8, 50), app("c", 9, 60)}, 600,
       {"a 0.0-100.0", "b 0.0-50.0", "c 9.0-60.0"}},
      {"11 s after the start: kept", {app("a", 11, 100)}, 600, {"a 11.0-100.0"}},
      {"data ended 40 s before the request with the app open: it runs to the end",
       {app("a", 100, 560.1), app("b", 20, 300)}, 560, {"a 100.0-600.0", "b 20.0-300.0"}},
      {"data ended 70 s before: it ends where the data ends", {app("a", 100, 530.1)}, 530, {"a 100.0-530.1"}},
      {"closed before the last data, even near the end: never extended", {app("a", 100, 560)}, 590, {"a 100.0-560.0"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lines(MXKFetchClassSessionActivityOperation::
                        activitiesByRoundingDateRangesOfBoundaryActivitiesToAlignWithClassSessionDateRangeDateOfLastDataPoint(
                            c.activities, session, activityAt(c.lastDataPoint))),
              c.expected)
        << c.what;
  }
}

TEST(ClassSessionActivityTest, TheSummaryValueCrossesToTheAppIntact) {
  auto course = std::make_shared<MXKCourse>(std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 3), "course");
  course->setCourseName("Physics");
  auto ivy = std::make_shared<MXKStudentDevicePairIdentifier>("ivy", "d-1");
  auto jo = std::make_shared<MXKStudentDevicePairIdentifier>("jo", "d-2");
  // Only ivy gets a timeline. Jo attends without one, so the decoded value must keep jo's
  // attendance while the timeline lookup for jo gives null.
  MXKTimelineSet timelines{std::make_shared<MXKTimeline>(ivy, MXKActivitySet{app("a", 0, 10), app("b", 5, 6, 2)})};
  auto activity = std::make_shared<MXKClassSessionActivity>(
      course, std::make_shared<MXKDateRange>(activityAt(0), activityAt(60)), MXKStudentDevicePairIdentifierSet{ivy, jo},
      timelines);
  auto result = std::make_shared<MXKFetchClassSessionActivityResultObject>();
  result->setClassSessionActivity(activity);
  PFErrorRef error;
  // The result object is the root of the archive, so this covers its own coding as well as that of
  // the activity, course, pairs and timelines inside it.
  auto data = PFKeyedArchiver::archivedDataWithRootObject(result, &error);
  ASSERT_TRUE(data) << PFVerboseDescription(error);
  auto decoded = PFKeyedUnarchiver::unarchiveObjectOfClass<MXKFetchClassSessionActivityResultObject>(*data, &error);
  ASSERT_NE(decoded, nullptr) << PFVerboseDescription(error);
  ASSERT_NE(decoded->classSessionActivity(), nullptr);
  // Decoding builds new objects, so equality has to be by value, including the control group's
  // UUID, which is new on each run.
  EXPECT_TRUE(decoded->classSessionActivity()->isEqual(*activity));
  auto timeline = decoded->classSessionActivity()->appTimelineForPairIdentifier(ivy);
  ASSERT_NE(timeline, nullptr);
  EXPECT_EQ(decoded->classSessionActivity()->appTimelineForPairIdentifier(jo), nullptr);
  EXPECT_EQ(timeline->appDescriptors().size(), 2u);
  // The descriptor is built afresh and still finds the activity, so the lookup compares bundle and
  // platform rather than object identity.
  EXPECT_EQ(lines(timeline->activitiesForAppWithDescriptor(MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform("b", 2))),
            (std::vector<std::string>{"b 5.0-6.0"}));
  EXPECT_TRUE(timeline->activitiesForAppWithDescriptor(nullptr).empty());
}

TEST(ClassSessionActivityTest, UsageFiguresRankTheApps) {
  auto course = std::make_shared<MXKCourse>(std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 3), "course");
  auto ivy = std::make_shared<MXKStudentDevicePairIdentifier>("ivy", "d-1");
  auto jo = std::make_shared<MXKStudentDevicePairIdentifier>("jo", "d-2");
  // Attends but has no timeline; the figures below must come out the same as if this pair weren't
  // there.
  auto absent = std::make_shared<MXKStudentDevicePairIdentifier>("al", "d-3");
  // Both use "a" over exactly 0-10 (once), "b" over two ranges that add up
  // (10 + 10), "c" for 10, "z" for no time at all.
  MXKTimelineSet timelines{
      std::make_shared<MXKTimeline>(ivy, MXKActivitySet{app("a", 0, 10), app("b", 0, 10), app("z", 5, 5)}),
      std::make_shared<MXKTimeline>(jo, MXKActivitySet{app("a", 0, 10), app("b", 20, 30), app("c", 0, 5), app("c", 40, 45)})};
  auto activity = std::make_shared<MXKClassSessionActivity>(
      course, std::make_shared<MXKDateRange>(activityAt(0), activityAt(60)),
      MXKStudentDevicePairIdentifierSet{ivy, jo, absent}, timelines);
  MXKAppUsageMetrics metrics(activity);
  auto d = [](const char* bundle) { return MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(bundle, 1); };
  // Apps a and b occur in both timelines but count once each, which leaves a, b, c and z.
  EXPECT_EQ(metrics.allAppDescriptors().size(), 4u);
  // Two students with the identical range 0-10 give 10, not 20.
  EXPECT_NEAR(metrics.usageTimeForAppWithDescriptor(d("a")), 10.0, 1e-9);
  EXPECT_NEAR(metrics.usageTimeForAppWithDescriptor(d("b")), 20.0, 1e-9);
  EXPECT_NEAR(metrics.usageTimeForAppWithDescriptor(d("c")), 10.0, 1e-9);
  // A range of no length still yields a tiny positive time, which keeps an app that was opened
  // apart from one that never appeared, whose time is exactly 0.
  EXPECT_GT(metrics.usageTimeForAppWithDescriptor(d("z")), 0.0);
  EXPECT_LT(metrics.usageTimeForAppWithDescriptor(d("z")), 1e-9);
  EXPECT_EQ(metrics.usageTimeForAppWithDescriptor(d("never")), 0.0);
  ASSERT_NE(metrics.mostUsedApp(), nullptr);
  EXPECT_TRUE(metrics.mostUsedApp()->isEqual(*d("b")));
  // Shares are fractions of the most used app's time, not of the session or of the total: b is 20
  // / 20 = 1.0 and a is 10 / 20 = 0.5.
  EXPECT_NEAR(metrics.usagePercentageForAppWithDescriptor(d("b")), 1.0, 1e-9);
  EXPECT_NEAR(metrics.usagePercentageForAppWithDescriptor(d("a")), 0.5, 1e-9);

  // Attended pairs without timelines: nothing used.
  MXKAppUsageMetrics none(std::make_shared<MXKClassSessionActivity>(
      course, std::make_shared<MXKDateRange>(activityAt(0), activityAt(60)), MXKStudentDevicePairIdentifierSet{absent},
      MXKTimelineSet{}));
  EXPECT_TRUE(none.usageTimeByAppDescriptor().empty());
  EXPECT_EQ(none.mostUsedApp(), nullptr);
  // With no most used app there is no time to divide by, and the share is 0 rather than NaN.
  EXPECT_EQ(none.usagePercentageForAppWithDescriptor(d("a")), 0.0);
  EXPECT_TRUE(MXKClassSummaryIgnoredAppDescriptors().contains(
      MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform("com.vorel.homedeck", 1)));
  // Pins the size of the ignored set, so adding or removing an entry means changing this number
  // too.
  EXPECT_EQ(MXKClassSummaryIgnoredAppDescriptors().size(), 3u);
}

TEST(ClassSessionActivityTest, DemonstrationActivitiesLieInTheirHour) {
  auto course = std::make_shared<MXKCourse>(std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 3), "course");
  std::vector<MXKStudentDevicePairIdentifierRef> pairs{std::make_shared<MXKStudentDevicePairIdentifier>("ivy", "d-1"),
                                                       std::make_shared<MXKStudentDevicePairIdentifier>("jo", "d-2")};
  auto fake = MXKClassSessionActivity::fakeActivityWithCoursePairIdentifiers(course, pairs);
  // The demonstration range starts at a constant instant, not at the current time.
  EXPECT_EQ(fake->dateRange()->startDate(), PFDate::dateWithTimeIntervalSince1970(1491095854.0));
  EXPECT_EQ(fake->attendedPairIdentifiers().size(), 2u);
  ASSERT_EQ(fake->appTimelines().size(), 2u);
  // The activities are checked by bounds, not exact values: at most three per timeline, each
  // inside the activity's date range.
  for (const auto& timeline : fake->appTimelines()) {
    EXPECT_LE(timeline->activities().size(), 3u);
    for (const auto& activity : timeline->activities()) EXPECT_TRUE(fake->dateRange()->containsDateRange(*activity->dateRange()));
  }
  auto zero = MXKClassSessionActivity::fakeActivityWithZeroSecondAppUsageWithCoursePairIdentifiers(course, pairs);
  MXKAppUsageMetrics metrics(zero);
  ASSERT_NE(metrics.mostUsedApp(), nullptr);
  EXPECT_EQ(metrics.mostUsedApp()->bundleIdentifier(), "com.vorel.mobilebrovia");
  // The top app is measured against its own time, so its share is 1.0 however small that time is,
  // as long as it is above zero.
  EXPECT_NEAR(metrics.usagePercentageForAppWithDescriptor(metrics.mostUsedApp()), 1.0, 1e-9);
}

}  // namespace
