#pragma once
// "fetchStudents" ("students", "studs"): the students of a course (the
// active class when none is named, or the one named does not parse) with
// their devices, as a table: one row per student and device, one row
// without a device for a student who has none. "-v" anywhere gives the
// seven-column table, whose last column is the device's lock state as the
// daemon last heard it ("-" without one). Four requests in turn: the active
// class, the course, its students, their device pairs (and with "-v" the
// daemon's state, for the lock states); each failure prints "Error: …" and
// ends the run with 1.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFValue.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"

class KXTOperation;
class MXKCourse;
class MXKStudent;
class MXKStudentDevicePairIdentifier;

class MXKFetchStudentsCommand : public LSKToolCommand {
 public:
  static std::vector<std::string> aliases() { return {"fetchStudents", "students", "studs"}; }
  static std::string commandDescription() { return "Lists the students of a class with their devices"; }
  static std::optional<std::string> help() {
    return std::string(
        "[classIdentifier] [-v]\n"
        "The students of the class named, or of the running class, in a parsable form; -v adds their names and "
        "each device's lock state.");
  }
  static bool mentorixCommand() { return true; }

  // Any words: a first one that is no course means the active class.
  void prepareWithArguments(const LSKToolArgumentList&) override {}
  void runWithClientArguments(const std::shared_ptr<KXTTaskClient>& client, const LSKToolArgumentList& arguments) override;

  // One row of the table for `pair` (the keys the two tables read).
  PFValue::Dictionary resultForStudentDevicePairIdentifier(const MXKStudentDevicePairIdentifier& pair) const;
  // The table's text.
  std::string resultsTableText() const;

  bool isVerbose() const { return verbose_; }
  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }

 private:
  using Callback = void (MXKFetchStudentsCommand::*)(const std::shared_ptr<KXTOperation>&);
  void send(const std::shared_ptr<KXTTaskRequest>& request, Callback callback);
  // The result of a finished step as a T; nothing after printing the
  // failure and ending the run.
  template <class T>
  std::shared_ptr<T> finishedResult(const std::shared_ptr<KXTOperation>& operation);

  void fetchActiveCourseOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void fetchCourseWithIdentifier(FWFControlGroupIdentifierRef identifier);
  void fetchCourseOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void fetchStudentsOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void fetchStudentDevicePairsOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void fetchDaemonStateOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void printResults();
  // The lock state the daemon reported for the device, else "-".
  std::string lockStateOf(const std::optional<std::string>& device) const;

  bool verbose_ = false;
  std::shared_ptr<KXTTaskClient> client_;
  FWFControlGroupIdentifierRef courseIdentifier_;
  std::shared_ptr<MXKCourse> course_;
  std::map<std::string, std::shared_ptr<MXKStudent>> studentsByIdentifier_;
  std::vector<std::shared_ptr<MXKStudentDevicePairIdentifier>> studentDevicePairIdentifiers_;
  std::map<std::string, std::string> lockStateOfDevice_;
};
