/*
 * Collects a class's students and their devices through a chain of requests, each sent from the
 * callback that handles the answer before it, and prints them as one table. The steps share their
 * findings through members: the course identifier, the course, the students by identifier, the
 * device pairs and, for the verbose table, the lock states. The order matters, because the course
 * supplies the student identifiers for the next request and the table needs all of it. A failed
 * step ends the run with status 1, so a table is printed only after every step has succeeded.
 */
#include "MentorixKit/tool/MXKFetchStudentsCommand.h"

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKDaemonState.h"
#include "MentorixKit/protocol/MXKLessonaryManagerState.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/cli/LSKTable.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"
#include "platform/lessonarykit/cli/LSKToolOutput.h"

LSK_REGISTER_TOOL_COMMAND(MXKFetchStudentsCommand);

namespace {
// Gives absent fields the tool's common placeholder text, so a cell is not left blank.
PFValue orNil(const std::optional<std::string>& value) { return PFValue(value.value_or(LSKToolAbsentValueText)); }
}  // namespace

void MXKFetchStudentsCommand::runWithClientArguments(const std::shared_ptr<KXTTaskClient>& client,
                                                     const LSKToolArgumentList& arguments) {
  LSKToolArgumentList remaining = arguments;
  // Taken out before the first word is read, so "-v" in front of the class identifier is not
  // mistaken for it.
  verbose_ = lsk_removeFlag(remaining, "-v");
  // Must be set before either path below, since send() uses client_ for every step.
  client_ = client;
  if (!remaining.empty())
    if (auto identifier = FWFControlGroupIdentifier::initWithString(remaining.front()))
      return fetchCourseWithIdentifier(std::move(identifier));
  send(std::make_shared<MXKFetchActiveControlGroupIdentifierRequest>(),
       &MXKFetchStudentsCommand::fetchActiveCourseOperationDidFinish);
}

void MXKFetchStudentsCommand::send(const std::shared_ptr<KXTTaskRequest>& request, Callback callback) {
  // The callback is a member function of this command, which is how each step's answer reaches the
  // method that sends the next one.
  enqueueStep(client_->prepareTaskOperationForRequest(request), callback);
}

// Callers must return at once on null: by then the failure has been reported and the exit
// requested, and going on would send further requests or dereference null.
template <class T>
std::shared_ptr<T> MXKFetchStudentsCommand::finishedResult(const std::shared_ptr<KXTOperation>& operation) {
  std::shared_ptr<T> result;
  if (auto error = operation->error()) reportError(error);
  else if (!(result = std::dynamic_pointer_cast<T>(operation->resultObject())))
    reportUnexpectedResult(PFDemangle(typeid(T).name()), operation->resultObject());
  if (!result) LSKToolExit(1);
  return result;
}

void MXKFetchStudentsCommand::fetchActiveCourseOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  auto result = finishedResult<MXKFetchActiveControlGroupIdentifierResultObject>(operation);
  if (!result) return;
  if (!result->groupIdentifier()) {
    LSKToolLogError("Error: No active course");
    return LSKToolExit(1);
  }
  fetchCourseWithIdentifier(result->groupIdentifier());
}

void MXKFetchStudentsCommand::fetchCourseWithIdentifier(FWFControlGroupIdentifierRef identifier) {
  // Kept for the whole run: the course lookup, its error message and the device pair request all
  // read it.
  courseIdentifier_ = std::move(identifier);
  auto request = std::make_shared<MXKFetchCoursesRequest>();
  request->setCourseIdentifiers(std::vector<FWFControlGroupIdentifierRef>{courseIdentifier_});
  send(request, &MXKFetchStudentsCommand::fetchCourseOperationDidFinish);
}

void MXKFetchStudentsCommand::fetchCourseOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  auto result = finishedResult<MXKFetchCoursesResultObject>(operation);
  if (!result) return;
  if (const auto& courses = result->coursesByIdentifier()) {
    auto entry = courses->find(courseIdentifier_);
    // Stays null when the answer has no map or no entry for this identifier, which the test below
    // turns into an error.
    if (entry != courses->end()) course_ = entry->second;
  }
  if (!course_) {
    // Asking for the students of no course would list every student.
    LSKToolLogError("Error: No course with the identifier %@", courseIdentifier_->stringValue());
    return LSKToolExit(1);
  }
  auto request = std::make_shared<MXKFetchStudentsRequest>();
  request->setStudentIdentifiers(course_->studentIdentifiers().value_or(std::vector<std::string>{}));
  send(request, &MXKFetchStudentsCommand::fetchStudentsOperationDidFinish);
}

void MXKFetchStudentsCommand::fetchStudentsOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  auto result = finishedResult<MXKFetchStudentsResultObject>(operation);
  if (!result) return;
  // Held in a std::map, so the table lists the students by identifier in string order, whatever
  // order they were asked for in.
  studentsByIdentifier_ = result->studentsByIdentifier().value_or(decltype(studentsByIdentifier_){});
  auto request = std::make_shared<MXKFetchStudentDevicePairsRequest>();
  request->setCourseIdentifier(courseIdentifier_);
  send(request, &MXKFetchStudentsCommand::fetchStudentDevicePairsOperationDidFinish);
}

void MXKFetchStudentsCommand::fetchStudentDevicePairsOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  auto result = finishedResult<MXKFetchStudentDevicePairsResultObject>(operation);
  if (!result) return;
  studentDevicePairIdentifiers_.clear();
  // Null pairs are left out here because resultsTableText dereferences each stored pair without a
  // check.
  for (const auto& pair : result->studentDeviceIdentifiers().value_or(decltype(studentDevicePairIdentifiers_){}))
    if (pair) studentDevicePairIdentifiers_.push_back(pair);
  // The short table has no lock state column, so without "-v" the daemon's state is not requested.
  if (!verbose_) return printResults();
  send(std::make_shared<MXKFetchMentorixDaemonStateRequest>(), &MXKFetchStudentsCommand::fetchDaemonStateOperationDidFinish);
}

void MXKFetchStudentsCommand::fetchDaemonStateOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  auto result = finishedResult<MXKFetchMentorixDaemonStateResultObject>(operation);
  if (!result) return;
  const auto& state = result->daemonState();
  if (state && state->lessonaryManagerState())
    for (const auto& connection : state->lessonaryManagerState()->deviceConnectionManagerStates())
      if (connection && connection->deviceIdentifier() && connection->lockState())
        lockStateOfDevice_[*connection->deviceIdentifier()] = *connection->lockState();
  printResults();
}

std::string MXKFetchStudentsCommand::lockStateOf(const std::optional<std::string>& device) const {
  // A pair without a device and a device the daemon did not mention both end up at end(), so one
  // test covers them.
  auto state = device ? lockStateOfDevice_.find(*device) : lockStateOfDevice_.end();
  return state == lockStateOfDevice_.end() ? std::string(LSKToolAbsentValueText) : state->second;
}

PFValue::Dictionary MXKFetchStudentsCommand::resultForStudentDevicePairIdentifier(
    const MXKStudentDevicePairIdentifier& pair) const {
  auto entry = studentsByIdentifier_.find(pair.studentIdentifier());
  // Null when the identifier is unknown or its entry holds no student; the fields taken from the
  // student then show the placeholder, while those from the pair are still filled.
  const MXKStudent* student = entry == studentsByIdentifier_.end() ? nullptr : entry->second.get();
  auto field = [&](std::optional<std::string> (*get)(const MXKStudent&)) {
    return orNil(student ? get(*student) : std::nullopt);
  };
  return {
      {"identifier", PFValue(pair.stringValue())},
      {"studentID", PFValue(pair.studentIdentifier())},
      {"vorelID", field([](const MXKStudent& s) { return s.vorelID(); })},
      {"deviceID", orNil(pair.deviceIdentifier())},
      {"name", field([](const MXKStudent& s) { return s.displayName(); })},
      {"givenName", field([](const MXKStudent& s) { return s.givenName(); })},
      {"familyName", field([](const MXKStudent& s) { return s.familyName(); })},
      {"online", PFValue(pair.deviceIdentifier() ? "YES" : "NO")},
      {"lockState", PFValue(lockStateOf(pair.deviceIdentifier()))},
  };
}

std::string MXKFetchStudentsCommand::resultsTableText() const {
  std::vector<PFValue> rows;
  // Goes by student and not by pair, so nobody is lost for lack of a device. Students S1 and S2
  // with pairs S1/D1 and S1/D2 give three rows: S1 with D1, S1 with D2, and S2 alone. A pair whose
  // student is not in the map gives no row.
  for (const auto& [identifier, student] : studentsByIdentifier_) {
    bool any = false;
    for (const auto& pair : studentDevicePairIdentifiers_) {
      if (pair->studentIdentifier() != identifier) continue;
      rows.emplace_back(resultForStudentDevicePairIdentifier(*pair));
      any = true;
    }
    // A pair made from the student identifier alone lets the same row builder serve a student
    // without devices.
    if (!any) rows.emplace_back(resultForStudentDevicePairIdentifier(MXKStudentDevicePairIdentifier(identifier)));
  }
  // Each row carries the keys of both tables; the choice here only decides which columns are
  // shown. Headers and keys pair up by position, so they must be changed together.
  auto table = verbose_ ? LSKTable::tableWithHeadersKeyPathsObjects(
                              {"Student Identifier", "Vorel ID", "Device", "Name", "Given", "Family", "Lock State"},
                              {"studentID", "vorelID", "deviceID", "name", "givenName", "familyName", "lockState"},
                              rows)
                        : LSKTable::tableWithHeadersKeyPathsObjects({"Identifier", "Online"}, {"identifier", "online"},
                                                                    rows);
  return table->stringValue();
}

void MXKFetchStudentsCommand::printResults() {
  LSKToolLogText(resultsTableText());
  // The successful end of the chain; the steps that fail leave with 1 before they get here.
  LSKToolExit(0);
}
