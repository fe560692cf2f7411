#pragma once
// "fetchStudentEventLog" ("fsel"): one student device's event log in a
// course (course identifier, then the pair identifier in its string form):
// the log's start and end, then one row per event, oldest first, with its
// date, name and user info as JSON; nothing when the pair has no log.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFDate.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"

class LSKEventLog;
class LSKLogEvent;
class LSKTable;

class MXKFetchStudentEventLogCommand : public LSKToolCommand {
 public:
  static std::vector<std::string> aliases() { return {"fetchStudentEventLog", "fsel"}; }
  static std::string commandDescription() { return "Shows what a student's device recorded during a class"; }
  static std::optional<std::string> help() { return std::string("<classIdentifier> <studentDevicePairIdentifier>"); }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;

  static void printEventLog(const LSKEventLog& eventLog);
  static std::shared_ptr<LSKTable> tableForEventLogMetadata(const LSKEventLog& eventLog);
  static std::shared_ptr<LSKTable> tableForEventsInEventLog(const LSKEventLog& eventLog);
  // The log's events by date, oldest first (events without a date first,
  // in their order).
  static std::vector<std::shared_ptr<LSKLogEvent>> sortedEvents(const LSKEventLog& eventLog);
  // The medium date style and the medium time style of the current locale.
  static std::string formattedStringFromDate(PFDate date);
};
