/*
 * Changes the teachers of one class by adding and removing identifiers. The update carries a whole
 * list, not a difference, so the run has two steps: fetch the class, then merge the changes into
 * its current teachers and send the result. Each step goes through send, together with the member
 * function that handles its end. The parsed arguments and the request performer are kept in
 * members because the callbacks need them after runWithClientArguments has returned. Once the
 * fetch is sent, the callbacks end the run through LSKToolExit.
 */
#include "MentorixKit/tool/MXKUpdateCourseMentorixsCommand.h"

#include <algorithm>
#include <set>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/tool/MXKToolAreas.h"
#include "MentorixKit/tool/MXKToolCourseIdentifier.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/cli/LSKTaskClientBackedRequestPerformer.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKUpdateCourseMentorixsCommand);

std::optional<std::vector<std::string>> MXKUpdateCourseMentorixsCommand::subcommandPath() {
  return MXKVSMToolArea::subareaPath();
}

LSKToolArgumentList MXKUpdateCourseMentorixsCommand::collectArgumentsForFlagArguments(const std::string& flag,
                                                                                      LSKToolArgumentList& arguments) {
  return lsk_collectArgumentsForFlag(arguments, flag);
}

// Computes current plus add, minus remove. Removal comes last, so it wins when an identifier is in
// both lists: current {b, a}, add {c, a} and remove {c} give {a, b}.
std::vector<std::string> MXKUpdateCourseMentorixsCommand::updatedMentorixIdentifiers(
    const std::vector<std::string>& current, const std::vector<std::string>& add,
    const std::vector<std::string>& remove) {
  std::vector<std::string> updated = current;
  updated.insert(updated.end(), add.begin(), add.end());
  std::erase_if(updated, [&](const std::string& identifier) {
    return std::find(remove.begin(), remove.end(), identifier) != remove.end();
  });
  // Unique; the order is the set's, which nothing relies on.
  std::set<std::string> unique(updated.begin(), updated.end());
  // The set has dropped the duplicates, such as a teacher who was added but already belonged to
  // the class.
  return {unique.begin(), unique.end()};
}

// Fills the three members from the arguments. Each false return follows a refusal, which the
// callers read back through argumentsRefusal(). It runs in both the prepare and the run phase, so
// it assigns the members instead of appending to them.
bool MXKUpdateCourseMentorixsCommand::parseArguments(const LSKToolArgumentList& arguments) {
  if (arguments.empty()) {
    refuseArguments("missing the class identifier");
    return false;
  }
  // A copy, because the identifier is erased from it and the flag collector takes a list it can
  // change.
  LSKToolArgumentList remaining = arguments;
  courseIdentifier_ = mxk_courseIdentifierArgument(*this, remaining.front());
  // The identifier leaves the list before the flags are collected, so it cannot be mistaken for
  // one of their values.
  remaining.erase(remaining.begin());
  if (!courseIdentifier_) return false;
  addMentorixIdentifiers_ = collectArgumentsForFlagArguments("--add", remaining);
  removeMentorixIdentifiers_ = collectArgumentsForFlagArguments("--remove", remaining);
  return true;
}

void MXKUpdateCourseMentorixsCommand::prepareWithArguments(const LSKToolArgumentList& arguments) {
  // Parses for the checks alone, before there is a client; the run parses the same arguments
  // again.
  if (!parseArguments(arrayByParsingAndRemovingArgumentFlags(arguments))) endWithUsageError(argumentsRefusal());
}

void MXKUpdateCourseMentorixsCommand::runWithClientArguments(const std::shared_ptr<KXTTaskClient>& client,
                                                             const LSKToolArgumentList& arguments) {
  // "-json" and "-v" are not teacher identifiers; "-json" makes errors JSON.
  if (!parseArguments(arrayByParsingAndRemovingArgumentFlags(arguments))) return endWithUsageError(argumentsRefusal());
  // Must be set before the first send, which uses the performer without checking it.
  requestPerformer_ = std::make_shared<LSKTaskClientBackedRequestPerformer>(client);
  auto fetch = std::make_shared<MXKFetchCoursesRequest>();
  fetch->setCourseIdentifiers(std::vector<FWFControlGroupIdentifierRef>{courseIdentifier_});
  send(fetch, &MXKUpdateCourseMentorixsCommand::fetchCoursesOperationDidFinish);
}

void MXKUpdateCourseMentorixsCommand::send(
    const std::shared_ptr<KXTTaskRequest>& request,
    void (MXKUpdateCourseMentorixsCommand::*callback)(const std::shared_ptr<KXTOperation>&)) {
  // Ties the request's operation to the callback that continues or ends the run, so each callback
  // must either send the next step or exit.
  enqueueStep(requestPerformer_->operationForRequest(request), callback);
}

void MXKUpdateCourseMentorixsCommand::fetchCoursesOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  if (auto error = operation->error()) {
    reportError(error);
    return LSKToolExit(1);
  }
  // An operation without an error can still carry no object or one of another class. That ends the
  // run too, since there would be no teacher list to merge into.
  auto result = std::dynamic_pointer_cast<MXKFetchCoursesResultObject>(operation->resultObject());
  if (!result) {
    reportUnexpectedResult("MXKFetchCoursesResultObject", operation->resultObject());
    return LSKToolExit(1);
  }
  // One identifier was asked for, so only the first course is looked at. An absent list, an empty
  // list and a null entry all count as not found.
  auto courses = result->courses();
  if (!courses || courses->empty() || !courses->front()) {
    // The daemon answers only the courses it knows.
    LSKToolLogError("Error: No course with the identifier %@", courseIdentifier_->stringValue());
    return LSKToolExit(1);
  }
  // A course without a teacher list is treated as one with an empty list, so additions still work.
  const auto current = courses->front()->mentorixIdentifiers().value_or(std::vector<std::string>{});
  auto teachers = updatedMentorixIdentifiers(current, addMentorixIdentifiers_, removeMentorixIdentifiers_);
  // The daemon reads an empty list as "keep the teachers": removing every
  // teacher would change nothing and still report success. A class that has
  // none (an ad hoc class is its teacher's own) keeps none when nothing is
  // added.
  const bool hadTeachers = !current.empty() || !addMentorixIdentifiers_.empty();
  // Removing a from {a} leaves nothing although there was a teacher, so the run fails. So does
  // adding and removing a on a class that has none. With no teachers and nothing added,
  // hadTeachers is false and the empty list is sent.
  if (teachers.empty() && hadTeachers) {
    LSKToolLogError("Error: A class keeps at least one teacher; %@ would have none", courseIdentifier_->stringValue());
    return LSKToolExit(1);
  }
  // Carries only the identifier and the merged teachers; nothing else of the fetched course is
  // written back.
  auto update = std::make_shared<MXKUpdateCourseRequest>();
  update->setCourseIdentifier(courseIdentifier_);
  update->setMentorixIdentifiers(std::move(teachers));
  send(update, &MXKUpdateCourseMentorixsCommand::updateOperationDidFinish);
}

void MXKUpdateCourseMentorixsCommand::updateOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  if (auto error = operation->error()) {
    reportError(error);
    return LSKToolExit(1);
  }
  // Status 0 is reached only here, after the update itself has ended without an error; a
  // successful fetch alone does not count.
  LSKToolExit(0);
}
