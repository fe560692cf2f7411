/*
 * Runs two requests in sequence and prints what they bring: first the activity of a class session,
 * then the students who attended it. runWithClientArguments starts the first, activityDidFinish
 * copies its answer into shown_ and queues the second, and studentsDidFinish adds the names,
 * prints and ends the tool. client_ and shown_ carry the state from step to step, so each must be
 * filled before the step that reads it. The static functions work on the plain structs alone and
 * need neither client nor operation.
 */
#include "MentorixKit/tool/MXKFetchClassSessionActivityCommand.h"

#include <algorithm>
#include <tuple>

#include "MentorixKit/apps_sharing/MXKInstalledApplicationCache.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/classsession/MXKAppActivity.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "MentorixKit/tool/MXKToolStudentName.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/configuration/LSKFileBasedKeyedDataStore.h"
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
  // The command passes itself along with the text; a null identifier means there is nothing to
  // request, and the caller sees a null request.
  auto identifier = mxk_courseIdentifierArgument(*this, arguments.front());
  if (!identifier) return nullptr;
  auto request = std::make_shared<MXKFetchClassSessionActivityRequest>();
  request->setCourseIdentifier(std::move(identifier));
  return request;
}

void MXKFetchClassSessionActivityCommand::runWithClientArguments(const std::shared_ptr<KXTTaskClient>& client,
                                                                 const LSKToolArgumentList& arguments) {
  // Flags are taken out before the arguments are counted: "C1 -v" leaves one argument, where the
  // raw list of two would be refused as too many.
  auto request = requestWithArguments(arrayByParsingAndRemovingArgumentFlags(arguments));
  // Nothing has been queued at this point, so a refused command line ends here without a request
  // to the daemon.
  if (!request) return endWithUsageError(argumentsRefusal());
  // Kept in a member because activityDidFinish needs the same client for the second request, after
  // this function has returned.
  client_ = client;
  enqueueStep(client_->prepareTaskOperationForRequest(request), &MXKFetchClassSessionActivityCommand::activityDidFinish);
}

void MXKFetchClassSessionActivityCommand::activityDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  auto remote = std::dynamic_pointer_cast<KXTRemoteTaskOperation>(operation);
  // An operation of another kind and a result of another class both end up as a null result,
  // handled together with a missing activity below.
  auto result = remote ? resultObjectOfClass<MXKFetchClassSessionActivityResultObject>(remote) : nullptr;
  const auto activity = result ? result->classSessionActivity() : nullptr;
  // Without an activity the tool must still be ended here, as no further step is queued; it leaves
  // with the exit status recorded so far.
  if (!activity) return LSKToolExit(exitStatus());
  shown_.dateRange = activity->dateRange();
  // Read-only: the daemon keeps these records; a private cache over its
  // store runs none of the shared cache's start-up clean-up.
  std::shared_ptr<MXKInstalledApplicationCache> apps;
  // Without a cache folder apps stays null, and the timelines fall back to bundle identifiers.
  if (auto folder = mxk_installedApplicationsCacheURL())
    apps = std::make_shared<MXKInstalledApplicationCache>(std::make_shared<LSKFileBasedKeyedDataStore>(folder->path()));
  // The pairs arrive as a set: in the order of their string forms, so two
  // runs over one session print alike.
  std::vector<MXKStudentDevicePairIdentifierRef> pairs(activity->attendedPairIdentifiers().begin(),
                                                       activity->attendedPairIdentifiers().end());
  // Compares the string forms, not the shared pointers, whose addresses would give an order that
  // changes between runs.
  std::sort(pairs.begin(), pairs.end(),
            [](const auto& a, const auto& b) { return a->stringValue() < b->stringValue(); });
  std::vector<std::string> students;
  for (const auto& pair : pairs) {
    // The name starts out empty, which stands for "not known" until studentsDidFinish finds one.
    MXKToolAttendedPair attended{pair, {}, {}};
    // One entry per pair, so a student who attended on two devices is listed twice.
    students.push_back(pair->studentIdentifier());
    // A pair without a timeline is still added below with an empty one and prints as "None".
    // Activities that are not app activities are passed over.
    if (auto timeline = activity->appTimelineForPairIdentifier(pair))
      for (const auto& item : timeline->activities())
        if (auto app = std::dynamic_pointer_cast<const MXKAppActivity>(item)) {
          // Stays empty when the cache, the descriptor or the recorded name is missing;
          // tableForAppTimeline then shows the bundle identifier in its place.
          std::string name;
          if (apps && app->appDescriptor())
            name = apps->nameOfApplicationWithBundleIdentifierPlatform(app->appDescriptor()->bundleIdentifier(),
                                                                       app->appDescriptor()->platform())
                       .value_or("");
          // An activity without a date range is kept here, but tableForAppTimeline leaves it out.
          attended.appTimeline.push_back({app->appDescriptor(), app->dateRange(), name});
        }
    shown_.attendedPairs.push_back(std::move(attended));
  }
  // With nobody to look up, the last step is called directly with a null operation, so the summary
  // still prints, with a count of 0, and the tool still ends.
  if (students.empty()) return studentsDidFinish(nullptr);
  auto request = std::make_shared<MXKFetchStudentsRequest>();
  request->setStudentIdentifiers(std::move(students));
  enqueueStep(client_->prepareTaskOperationForRequest(request), &MXKFetchClassSessionActivityCommand::studentsDidFinish);
}

void MXKFetchClassSessionActivityCommand::studentsDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  // Without the names the identifiers stand in.
  auto result = operation ? std::dynamic_pointer_cast<MXKFetchStudentsResultObject>(operation->resultObject()) : nullptr;
  // A failed or missing lookup skips the loop and leaves all names empty.
  if (result && result->studentsByIdentifier())
    for (auto& pair : shown_.attendedPairs) {
      // Looked up by student, not by pair, so both devices of one student get the same name. A
      // student who is absent or null in the answer leaves the name empty.
      auto student = result->studentsByIdentifier()->find(pair.pairIdentifier->studentIdentifier());
      if (student != result->studentsByIdentifier()->end() && student->second)
        pair.studentName = mxk_toolStudentName(*student->second);
    }
  printClassSessionActivity(shown_, shouldPrintVerbose());
  // Missing names do not make the command fail: once the activity is printed the status is 0.
  LSKToolExit(0);
}

std::string MXKFetchClassSessionActivityCommand::stringFromDate(PFDate date) {
  return PFDateFormatter::localizedStringFromDate(date, PFDateFormatterStyle::Short, PFDateFormatterStyle::Medium);
}

std::string MXKFetchClassSessionActivityCommand::stringFromTimeInterval(double seconds) {
  // One formatter for the whole process, made on first use (main thread).
  static PFDateComponentsFormatter* const formatter = [] {
    // Never deleted, so the pointer stays valid until the process ends. The settings made here
    // hold for all later calls.
    auto* made = new PFDateComponentsFormatter();
    made->setZeroFormattingBehavior(PFZeroFormattingBehaviorDefault);
    // Days are the largest unit: 93784 seconds split into 1 day, 2 hours, 3 minutes and 4 seconds,
    // and a longer span only raises the number of days.
    made->setAllowedUnits(PFCalendarUnitDay | PFCalendarUnitHour | PFCalendarUnitMinute | PFCalendarUnitSecond);
    made->setUnitsStyle(PFDateComponentsFormatterUnitsStyle::Short);
    return made;
  }();
  return formatter->stringFromTimeInterval(seconds).value_or("");
}

std::shared_ptr<LSKTable> MXKFetchClassSessionActivityCommand::tableForClassSessionActivityMetadata(
    const MXKToolClassSessionActivity& activity) {
  // A missing range gives an empty value, so both date rows stay in the table.
  auto date = [](bool start, const MXKDateRangeRef& range) {
    return range ? PFValue(stringFromDate(start ? range->startDate() : range->endDate())) : PFValue();
  };
  // The member count is the number of student and device pairs: one student on two devices counts
  // as 2.
  return LSKTable::parsableTableWithKeyValuePairs({
      std::make_shared<LSKKeyValuePair>("Start Date", date(true, activity.dateRange)),
      std::make_shared<LSKKeyValuePair>("End Date", date(false, activity.dateRange)),
      std::make_shared<LSKKeyValuePair>("Attended Member Count",
                                        PFValue(static_cast<std::int64_t>(activity.attendedPairs.size()))),
  });
}

std::shared_ptr<LSKTable> MXKFetchClassSessionActivityCommand::tableForAppTimeline(
    const std::vector<MXKToolAppActivity>& timeline, bool verbose) {
  // Pointers into the caller's vector, which avoid copying the entries and are valid only while
  // timeline is unchanged. Entries without a date range are dropped here because the sort and the
  // rows below dereference it.
  std::vector<const MXKToolAppActivity*> sorted;
  for (const auto& activity : timeline)
    if (activity.dateRange) sorted.push_back(&activity);
  // Orders by start, then by length. With A starting at 100 for 60 seconds, B at 100 for 30 and C
  // at 90 for 500, the order is C, B, A. Entries equal in both keep the order they came in.
  std::stable_sort(sorted.begin(), sorted.end(), [](const MXKToolAppActivity* a, const MXKToolAppActivity* b) {
    return std::make_tuple(a->dateRange->startDate().timeIntervalSinceReferenceDate(), a->dateRange->length()) <
           std::make_tuple(b->dateRange->startDate().timeIntervalSinceReferenceDate(), b->dateRange->length());
  });
  std::vector<PFValue> rows;
  for (const auto* activity : sorted) {
    const auto& app = activity->appDescriptor;
    const PFValue bundle = app ? PFValue(app->bundleIdentifier()) : PFValue();
    // The keys of each row must match the strings in keys below, which serve as headers and as key
    // paths at once. "Bundle ID" is filled in even when its column is not shown. Without a
    // descriptor the platform value is 0.
    rows.emplace_back(PFValue::Dictionary{
        {"App", activity->appName.empty() ? bundle : PFValue(activity->appName)},
        {"Bundle ID", bundle},
        {"Platform", PFValue(MXK_NSStringFromLSKDevicePlatform(
                         static_cast<LSKDevicePlatform>(app ? static_cast<long>(app->platform()) : 0L)))},
        {"Start Date", PFValue(stringFromDate(activity->dateRange->startDate()))},
        {"End Date", PFValue(stringFromDate(activity->dateRange->endDate()))},
        {"Duration", PFValue(stringFromTimeInterval(activity->dateRange->length()))},
    });
  }
  std::vector<std::string> keys{"App", "Platform", "Start Date", "End Date", "Duration"};
  // Position 1 puts the column right after "App", giving App, Bundle ID, Platform and so on.
  if (verbose) keys.insert(keys.begin() + 1, "Bundle ID");
  return LSKTable::tableWithHeadersKeyPathsObjects(keys, keys, rows);
}

std::string MXKFetchClassSessionActivityCommand::descriptionForPairIdentifierInActivity(const MXKToolAttendedPair& pair,
                                                                                        bool verbose) {
  const auto& identifier = pair.pairIdentifier;
  // Falls back in steps: the student's name, then the student identifier, then the text for an
  // absent value when there is no pair identifier either.
  std::string name = !pair.studentName.empty() ? pair.studentName
                     : identifier             ? identifier->studentIdentifier()
                                              : std::string(LSKToolAbsentValueText);
  // For a student N with identifier S1 on device D1 the heading becomes "N (student S1, device
  // D1)"; a missing device identifier shows the absent-value text.
  if (verbose && identifier)
    name += PFFormat(" (student %@, device %@)", identifier->studentIdentifier(),
                     identifier->deviceIdentifier().value_or(LSKToolAbsentValueText));
  std::string text = "Event data for " + name + "\n";
  if (pair.appTimeline.empty()) return text + "None";
  // The text ends in its own newline and printClassSessionActivity adds another, which sets this
  // table apart from the next heading.
  return text + "App timeline\n" + tableForAppTimeline(pair.appTimeline, verbose)->stringValue() + "\n";
}

void MXKFetchClassSessionActivityCommand::printClassSessionActivity(const MXKToolClassSessionActivity& activity,
                                                                    bool verbose) {
  LSKToolLogText(tableForClassSessionActivityMetadata(activity)->stringValue() + "\n");
  for (const auto& pair : activity.attendedPairs)
    LSKToolLogText(descriptionForPairIdentifierInActivity(pair, verbose) + "\n");
}
