/*
 * Fetches the event log of one student and device pair in one course and prints it as two tables,
 * first the log's own dates, then its events. requestWithArguments checks both identifiers before
 * a request is built, so a bad argument sends nothing. The printing side is made of static methods
 * that work from the event log alone and keep no state in the command.
 */
#include "MentorixKit/tool/MXKFetchStudentEventLogCommand.h"

#include "MentorixKit/classsession/MXKFetchStudentEventLogResultObject.h"

#include <algorithm>

#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/tool/MXKToolCourseIdentifier.h"
#include "platform/foundation/PFDateFormatter.h"
#include "platform/foundation/PFJSON.h"
#include "platform/lessonarykit/values/LSKEventLog.h"
#include "platform/lessonarykit/values/LSKLogEvent.h"
#include "platform/lessonarykit/cli/LSKKeyValuePair.h"
#include "platform/lessonarykit/cli/LSKTable.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKFetchStudentEventLogCommand);

std::shared_ptr<KXTTaskRequest> MXKFetchStudentEventLogCommand::requestWithArguments(
    const LSKToolArgumentList& arguments) {
  // Exactly two words are needed, since the course and the pair are read by position below.
  if (arguments.size() < 2) return refuseArguments("missing the class and the student device identifiers");
  if (arguments.size() > 2) return refuseArguments("too many arguments");
  auto course = mxk_courseIdentifierArgument(*this, arguments[0]);
  if (!course) return nullptr;
  // Read here rather than through initWithString, which logs an error line
  // for text that is not JSON: a mistyped argument is the user's, not the
  // system's.
  auto parsed = PFJSON::parse(arguments[1], 0, nullptr);
  // Text that is not JSON, JSON of another kind such as [1], and a dictionary that makes no pair
  // identifier all end as a null pair and share the refusal below.
  auto pair = parsed && parsed->isDictionary() ? MXKStudentDevicePairIdentifier::initWithDictionary(*parsed) : nullptr;
  if (!pair) return refuseArguments("'" + arguments[1] + "' is not a student device identifier");
  auto request = std::make_shared<MXKFetchStudentEventLogRequest>();
  request->setCourseIdentifier(std::move(course));
  request->setPairIdentifier(std::move(pair));
  return request;
}

std::string MXKFetchStudentEventLogCommand::formattedStringFromDate(PFDate date) {
  return PFDateFormatter::localizedStringFromDate(date, PFDateFormatterStyle::Medium, PFDateFormatterStyle::Medium);
}

std::vector<std::shared_ptr<LSKLogEvent>> MXKFetchStudentEventLogCommand::sortedEvents(const LSKEventLog& eventLog) {
  std::vector<std::shared_ptr<LSKLogEvent>> events;
  // Null events are dropped here, which lets the comparison and the table rows dereference each
  // event without a check.
  for (const auto& event : eventLog.events())
    if (event) events.push_back(event);
  std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
    const double left = a->date() ? a->date()->timeIntervalSinceReferenceDate() : -1e300;
    const double right = b->date() ? b->date()->timeIntervalSinceReferenceDate() : -1e300;
    return left < right;
  });
  return events;
}

std::shared_ptr<LSKTable> MXKFetchStudentEventLogCommand::tableForEventLogMetadata(const LSKEventLog& eventLog) {
  auto date = [](const std::optional<PFDate>& value) {
    // A missing date gives an empty value, so both the start and the end keep their row.
    return value ? PFValue(formattedStringFromDate(*value)) : PFValue();
  };
  return LSKTable::parsableTableWithKeyValuePairs({
      std::make_shared<LSKKeyValuePair>("Start Date", date(eventLog.startDate())),
      std::make_shared<LSKKeyValuePair>("End Date", date(eventLog.endDate())),
  });
}

std::shared_ptr<LSKTable> MXKFetchStudentEventLogCommand::tableForEventsInEventLog(const LSKEventLog& eventLog) {
  std::vector<PFValue> rows;
  for (const auto& event : sortedEvents(eventLog)) {
    // Stays empty for an event without user info, which leaves its cell blank.
    std::string userInfo;
    if (event->userInfo()) {
      // A user info that JSON cannot write shows what it is rather than
      // nothing, which would read as no user info.
      auto json = PFJSON::serialize(PFValue(*event->userInfo()), 0, nullptr);
      userInfo = json ? *json : PFValue(*event->userInfo()).description();
    }
    rows.emplace_back(PFValue::Dictionary{
        {"Date", event->date() ? PFValue(formattedStringFromDate(*event->date())) : PFValue()},
        {"Event Name", event->name() ? PFValue(*event->name()) : PFValue()},
        {"User Info", PFValue(userInfo)},
    });
  }
  // One list serves as headers and as key paths, so these words must match the keys of the row
  // dictionaries above exactly; renaming a column means changing both.
  const std::vector<std::string> keys{"Date", "Event Name", "User Info"};
  return LSKTable::tableWithHeadersKeyPathsObjects(keys, keys, rows);
}

void MXKFetchStudentEventLogCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto result = resultObjectOfClass<MXKFetchStudentEventLogResultObject>(operation);
  // An answer without a log prints nothing and is not treated as an error.
  if (result && result->eventLog()) printEventLog(*result->eventLog());
}

void MXKFetchStudentEventLogCommand::printEventLog(const LSKEventLog& eventLog) {
  LSKToolLogText(tableForEventLogMetadata(eventLog)->stringValue());
  LSKToolLogText(tableForEventsInEventLog(eventLog)->stringValue());
}
