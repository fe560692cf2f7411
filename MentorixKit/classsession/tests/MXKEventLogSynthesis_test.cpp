// The merge of a pair's stored event logs onto the teacher's clock: offsets
// per device session, corrected and shifted logs, repeated reports dropped,
// the clamp range and the stretches without data; logs a device got wrong
// (no dates, an end before the start, far-off dates) never stop the merge.
#include <gtest/gtest.h>

#include <algorithm>

#include "MentorixKit/classsession/MXKEventLogAdditions.h"
#include "MentorixKit/classsession/MXKLogEventAdditions.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"

namespace {

// 10:00:00 of a fixed day, and seconds after it.
PFDate synthesisAt(double secondsAfterTen) {
  return PFDate::dateWithTimeIntervalSince1970(1700000000.0).dateByAddingTimeInterval(secondsAfterTen);
}

LSKLogEventRef openApps(double at, std::vector<std::string> apps) {
  return std::make_shared<LSKLogEvent>(
      std::string(LSKOpenAppsDidChangeEventName), synthesisAt(at),
      PFValue::Dictionary{{LSKOpenAppsDidChangeEventBundleIdentifiersUserInfoKey, PFValue(PFValue::Array(apps.begin(), apps.end()))}});
}

LSKEventLogRef logFromTo(double start, double end, std::vector<LSKLogEventRef> events = {}) {
  return std::make_shared<LSKEventLog>(synthesisAt(start), synthesisAt(end), std::move(events));
}

MXKEventLogStoreRecordRef record(LSKEventLogRef log, double offset, std::optional<std::string> token,
                                 double createdAt = 0) {
  return std::make_shared<MXKEventLogStoreRecord>(
      std::move(log), offset, std::move(token), std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 1),
      std::make_shared<MXKStudentDevicePairIdentifier>("s1", "d1"), synthesisAt(createdAt), 1);
}

// The events of a log as "name@seconds" in time order.
std::vector<std::string> timeline(const LSKEventLog& log) {
  std::vector<std::string> lines;
  for (const auto& event : mxk_sortedEvents(log)) {
    char at[32];
    std::snprintf(at, sizeof at, "%.1f", event->date()->timeIntervalSinceDate(synthesisAt(0)));
    lines.push_back(event->name().value_or("?") + "@" + at);
  }
  return lines;
}

TEST(EventLogSynthesisTest, EachDeviceSessionIsShiftedByItsSmallestOffset) {
  // One session measured twice (3.0 s and -0.5 s): both logs move by -0.5 s.
  // Another session has its own offset; a record without a token moves by 0.
  std::vector<MXKEventLogStoreRecordRef> records{
      record(logFromTo(0, 10, {openApps(5, {"a"})}), 3.0, "one"),
      record(logFromTo(10, 20, {openApps(15, {"b"})}), -0.5, "one"),
      record(logFromTo(20, 30, {openApps(25, {"c"})}), 600.0, "two"),
      record(logFromTo(30, 40, {openApps(35, {"d"})}), 42.0, std::nullopt)};
  auto offsets = mxk_smallestDateOffsetBySessionTokenWithRecords(records);
  EXPECT_EQ(offsets, (std::map<std::string, double>{{"one", -0.5}, {"two", 600.0}}));
  EXPECT_EQ(mxk_smallestDateOffsetInRecords(records), -0.5);
  EXPECT_EQ(mxk_smallestDateOffsetInRecords({}), 0.0);

  auto merged = mxk_synthesizedEventLogWithRecordsClampRange(records, nullptr);
  ASSERT_NE(merged, nullptr);
  auto lines = timeline(*merged);
  // a and b by -0.5 s, c by 600 s, d unmoved; the stretch 19.5..30 has no
  // log (session "two" moved away), so it is marked as a gap.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "LSKOpenAppsDidChange@4.5"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "LSKOpenAppsDidChange@14.5"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "LSKOpenAppsDidChange@625.0"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "LSKOpenAppsDidChange@35.0"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "MXKEventNameDidDisconnect@19.6"), lines.end());
  EXPECT_EQ(*merged->startDate(), synthesisAt(-0.5));
  EXPECT_EQ(*merged->endDate(), synthesisAt(630));
}

TEST(EventLogSynthesisTest, CorrectedDatesFollowTheEvents) {
  // An event before the start moves the start; an end before the start (a
  // clock set back) becomes the corrected start or the latest event.
  auto early = logFromTo(10, 20, {openApps(4, {"a"})});
  EXPECT_EQ(mxk_correctedStartDate(*early), synthesisAt(4));
  EXPECT_EQ(mxk_correctedEndDate(*early), synthesisAt(20));
  auto backwards = logFromTo(20, 5, {openApps(12, {"a"})});
  EXPECT_EQ(mxk_correctedStartDate(*backwards), synthesisAt(12));
  EXPECT_EQ(mxk_correctedEndDate(*backwards), synthesisAt(12));
  EXPECT_EQ(mxk_dateRange(*backwards), nullptr);
  auto fixed = mxk_eventLogByCorrectingDateRange(backwards);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(*fixed->startDate(), synthesisAt(12));
  EXPECT_EQ(*fixed->endDate(), synthesisAt(12));
  EXPECT_NE(mxk_dateRange(*fixed), nullptr);
  // Without events a log's range is its own, and it is returned as it is.
  auto plain = logFromTo(0, 30);
  EXPECT_EQ(mxk_eventLogByCorrectingDateRange(plain), plain);
  // Without any date there is nothing to place.
  auto dateless = std::make_shared<LSKEventLog>(std::nullopt, std::nullopt, std::vector<LSKLogEventRef>{});
  EXPECT_EQ(mxk_eventLogByCorrectingDateRange(dateless), nullptr);
  // Only events: the range is theirs.
  auto onlyEvents = std::make_shared<LSKEventLog>(std::nullopt, std::nullopt,
                                                  std::vector<LSKLogEventRef>{openApps(3, {"a"}), openApps(9, {"b"})});
  EXPECT_EQ(mxk_correctedStartDate(*onlyEvents), synthesisAt(3));
  EXPECT_EQ(mxk_correctedEndDate(*onlyEvents), synthesisAt(9));
}

TEST(EventLogSynthesisTest, TheClampRangeCutsAndMarksTheStretchesWithoutLogs) {
  // 10:00-11:00 with logs over 10:00-10:20 and 10:30-11:00.
  auto merged = mxk_synthesizedEventLogWithEventLogsClampRange(
      {logFromTo(0, 1200, {openApps(-5, {"before"}), openApps(600, {"a"})}),
       logFromTo(1800, 3600, {openApps(3600, {"b"}), openApps(3600.5, {"after"})})},
      std::make_shared<MXKDateRange>(synthesisAt(0), synthesisAt(3600)));
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(timeline(*merged), (std::vector<std::string>{"LSKOpenAppsDidChange@600.0", "MXKEventNameDidDisconnect@1200.1",
                                                         "MXKEventNameDidConnect@1799.9", "LSKOpenAppsDidChange@3600.0"}));
  EXPECT_EQ(*merged->startDate(), synthesisAt(0));
  EXPECT_EQ(*merged->endDate(), synthesisAt(3600));

  // No logs: an empty log over the clamp range, or nothing without one.
  auto empty = mxk_synthesizedEventLogWithRecordsClampRange({}, std::make_shared<MXKDateRange>(synthesisAt(0), synthesisAt(60)));
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->events().empty());
  EXPECT_EQ(*empty->endDate(), synthesisAt(60));
  EXPECT_EQ(mxk_synthesizedEventLogWithRecordsClampRange({}, nullptr), nullptr);
}

TEST(EventLogSynthesisTest, RepeatedReportsCollapseIntoTheFirst) {
  // Three identical reports, then a change and a change back; the same
  // event in two overlapping logs counts once.
  auto merged = mxk_synthesizedEventLogWithEventLogsClampRange(
      {logFromTo(0, 30, {openApps(1, {"a"}), openApps(2, {"a"}), openApps(3, {"a"}), openApps(10, {"b"})}),
       logFromTo(10, 40, {openApps(10, {"b"}), openApps(20, {"a"})})},
      nullptr);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(timeline(*merged), (std::vector<std::string>{"LSKOpenAppsDidChange@1.0", "LSKOpenAppsDidChange@10.0",
                                                         "LSKOpenAppsDidChange@20.0"}));
  auto a = std::make_shared<LSKLogEvent>(std::string("x"), synthesisAt(0));
  EXPECT_TRUE(mxk_isDuplicateOfEvent(*a, std::make_shared<LSKLogEvent>(std::string("x"), synthesisAt(9)).get()));
  EXPECT_FALSE(mxk_isDuplicateOfEvent(*a, nullptr));
  const LSKLogEvent unnamed(std::nullopt, synthesisAt(0)), unnamedLater(std::nullopt, synthesisAt(1));
  EXPECT_TRUE(mxk_isDuplicateOfEvent(unnamed, &unnamedLater));
}

TEST(EventLogSynthesisTest, LogsADeviceGotWrongAreLeftOutOrCorrectedNeverFatal) {
  // Logs without any date, with an end before the start, with dates beyond
  // the distant future or not finite, and shifts that carry them there.
  const double huge = 1e300;
  std::vector<MXKEventLogStoreRecordRef> records{
      record(std::make_shared<LSKEventLog>(std::nullopt, std::nullopt, std::vector<LSKLogEventRef>{}), 0, "t"),
      record(logFromTo(50, 10, {openApps(30, {"a"})}), 0, "t"),
      record(std::make_shared<LSKEventLog>(PFDate(huge), PFDate(huge), std::vector<LSKLogEventRef>{}), 0, "u"),
      record(std::make_shared<LSKEventLog>(PFDate(std::nan("")), synthesisAt(5), std::vector<LSKLogEventRef>{}), 0, "v"),
      record(logFromTo(0, 10, {openApps(5, {"b"})}), -huge, "w")};
  auto clamp = std::make_shared<MXKDateRange>(synthesisAt(0), synthesisAt(100));
  auto merged = mxk_synthesizedEventLogWithRecordsClampRange(records, clamp);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(timeline(*merged),
            (std::vector<std::string>{"MXKEventNameDidDisconnect@0.0", "MXKEventNameDidConnect@29.9", "LSKOpenAppsDidChange@30.0",
                                      "MXKEventNameDidDisconnect@30.1", "MXKEventNameDidConnect@100.0"}));
  // Only the log that could be placed is left: the one whose clock went
  // back, corrected to its event.
  auto unclamped = mxk_synthesizedEventLogWithRecordsClampRange(records, nullptr);
  ASSERT_NE(unclamped, nullptr);
  EXPECT_EQ(*unclamped->startDate(), synthesisAt(30));
  EXPECT_EQ(*unclamped->endDate(), synthesisAt(30));
}

}  // namespace
