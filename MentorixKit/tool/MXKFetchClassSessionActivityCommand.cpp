#include "MentorixKit/tool/MXKFetchClassSessionActivityCommand.h"

#include <algorithm>
#include <tuple>

#include "MentorixKit/classsession/MXKAppActivity.h"
#include "MentorixKit/classsession/MXKFetchClassSessionActivityResultObject.h"
#include "MentorixKit/core/values/MXKDevicePlatform.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/tool/MXKToolCourseIdentifier.h"
#include "platform/foundation/PFDateComponentsFormatter.h"
#include "platform/foundation/PFDateFormatter.h"
#include "platform/lessonarykit/cli/LSKKeyValuePair.h"
#include "platform/lessonarykit/cli/LSKTable.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"
#include "platform/lessonarykit/cli/LSKToolOutput.h"

LSK_REGISTER_TOOL_COMMAND(MXKFetchClassSessionActivityCommand);

std::shared_ptr<KXTTaskRequest> MXKFetchClassSessionActivityCommand::requestWithArguments(
    const LSKToolArgumentList& arguments) {
  if (arguments.empty()) return refuseArguments("missing the class identifier");
  if (arguments.size() > 1) return refuseArguments("too many arguments");
  auto identifier = mxk_courseIdentifierArgument(*this, arguments.front());
  if (!identifier) return nullptr;
  auto request = std::make_shared<MXKFetchClassSessionActivityRequest>();
  request->setCourseIdentifier(std::move(identifier));
  return request;
}

void MXKFetchClassSessionActivityCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto result = resultObjectOfClass<MXKFetchClassSessionActivityResultObject>(operation);
  const auto activity = result ? result->classSessionActivity() : nullptr;
  if (!activity) return;
  MXKToolClassSessionActivity shown;
  shown.dateRange = activity->dateRange();
  // The pairs arrive as a set: in the order of their string forms, so two
  // runs over one session print alike.
  std::vector<MXKStudentDevicePairIdentifierRef> pairs(activity->attendedPairIdentifiers().begin(),
                                                       activity->attendedPairIdentifiers().end());
  std::sort(pairs.begin(), pairs.end(),
            [](const auto& a, const auto& b) { return a->stringValue() < b->stringValue(); });
  for (const auto& pair : pairs) {
    MXKToolAttendedPair attended{pair, {}};
    if (auto timeline = activity->appTimelineForPairIdentifier(pair))
      for (const auto& item : timeline->activities())
        if (auto app = std::dynamic_pointer_cast<const MXKAppActivity>(item))
          attended.appTimeline.push_back({app->appDescriptor(), app->dateRange()});
    shown.attendedPairs.push_back(std::move(attended));
  }
  printClassSessionActivity(shown);
}

std::string MXKFetchClassSessionActivityCommand::stringFromDate(PFDate date) {
  return PFDateFormatter::localizedStringFromDate(date, PFDateFormatterStyle::Short, PFDateFormatterStyle::Medium);
}

std::string MXKFetchClassSessionActivityCommand::stringFromTimeInterval(double seconds) {
  // One formatter for the whole process, made on first use (main thread).
  static PFDateComponentsFormatter* const formatter = [] {
    auto* made = new PFDateComponentsFormatter();
    made->setZeroFormattingBehavior(PFZeroFormattingBehaviorDefault);
    made->setAllowedUnits(PFCalendarUnitDay | PFCalendarUnitHour | PFCalendarUnitMinute | PFCalendarUnitSecond);
    made->setUnitsStyle(PFDateComponentsFormatterUnitsStyle::Short);
    return made;
  }();
  return formatter->stringFromTimeInterval(seconds).value_or("");
}

std::shared_ptr<LSKTable> MXKFetchClassSessionActivityCommand::tableForClassSessionActivityMetadata(
    const MXKToolClassSessionActivity& activity) {
  auto date = [](bool start, const MXKDateRangeRef& range) {
    return range ? PFValue(stringFromDate(start ? range->startDate() : range->endDate())) : PFValue();
  };
  return LSKTable::parsableTableWithKeyValuePairs({
      std::make_shared<LSKKeyValuePair>("Start Date", date(true, activity.dateRange)),
      std::make_shared<LSKKeyValuePair>("End Date", date(false, activity.dateRange)),
      std::make_shared<LSKKeyValuePair>("Attended Member Count",
                                        PFValue(static_cast<std::int64_t>(activity.attendedPairs.size()))),
  });
}

std::shared_ptr<LSKTable> MXKFetchClassSessionActivityCommand::tableForAppTimeline(
    const std::vector<MXKToolAppActivity>& timeline) {
  std::vector<const MXKToolAppActivity*> sorted;
  for (const auto& activity : timeline)
    if (activity.dateRange) sorted.push_back(&activity);
  std::stable_sort(sorted.begin(), sorted.end(), [](const MXKToolAppActivity* a, const MXKToolAppActivity* b) {
    return std::make_tuple(a->dateRange->startDate().timeIntervalSinceReferenceDate(), a->dateRange->length()) <
           std::make_tuple(b->dateRange->startDate().timeIntervalSinceReferenceDate(), b->dateRange->length());
  });
  std::vector<PFValue> rows;
  for (const auto* activity : sorted) {
    const auto& app = activity->appDescriptor;
    rows.emplace_back(PFValue::Dictionary{
        {"Bundle ID", app ? PFValue(app->bundleIdentifier()) : PFValue()},
        {"Platform", PFValue(MXK_NSStringFromLSKDevicePlatform(
                         static_cast<LSKDevicePlatform>(app ? static_cast<long>(app->platform()) : 0L)))},
        {"Start Date", PFValue(stringFromDate(activity->dateRange->startDate()))},
        {"End Date", PFValue(stringFromDate(activity->dateRange->endDate()))},
        {"Duration", PFValue(stringFromTimeInterval(activity->dateRange->length()))},
    });
  }
  const std::vector<std::string> keys{"Bundle ID", "Platform", "Start Date", "End Date", "Duration"};
  return LSKTable::tableWithHeadersKeyPathsObjects(keys, keys, rows);
}

std::string MXKFetchClassSessionActivityCommand::descriptionForPairIdentifierInActivity(
    const MXKToolAttendedPair& pair) {
  std::string text =
      PFFormat("Event data for %@\n", pair.pairIdentifier ? pair.pairIdentifier->stringValue() : LSKToolAbsentValueText);
  if (pair.appTimeline.empty()) return text + "None";
  return text + "App timeline\n" + tableForAppTimeline(pair.appTimeline)->stringValue() + "\n";
}

void MXKFetchClassSessionActivityCommand::printClassSessionActivity(const MXKToolClassSessionActivity& activity) {
  LSKToolLogText(tableForClassSessionActivityMetadata(activity)->stringValue() + "\n");
  for (const auto& pair : activity.attendedPairs) LSKToolLogText(descriptionForPairIdentifierInActivity(pair) + "\n");
}
