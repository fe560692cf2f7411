/*
 * Serves the student and group requests against the daemon's course catalog. For each operation,
 * validateRequest checks the request's type and required fields, and runWithRequest then casts and
 * dereferences without checking again, so validation has to come first. Fetches build a result and
 * end at once; changes go through the controller and end from a completion. Group changes look up
 * the stored group by identifier and treat the group in the request as input, not as the catalog's
 * own object.
 */
#include "MentorixKit/catalog/MXKStudentGroupTaskOperations.h"

#include <set>

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/catalog/MXKActiveClassProviding.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "platform/foundation/PFAssert.h"

namespace {

// Upper bound on the search for an unused group identifier, so that creating a group can't loop
// forever.
constexpr int kGroupIdentifierAttempts = 100;

// Puts the identifier that was looked up into the error, so the caller can tell which group was
// missing.
PFErrorRef groupNotFoundError(const std::string& identifier) {
  return MXKErrorWithCodeAndUserInfo(MXKErrorCodeGroupNotFound, {{"Identifier", PFValue(identifier)}});
}

}  // namespace

// --- Students ---

bool MXKFetchStudentsOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  // Only the request's type is required; course and identifiers are both optional filters.
  return mxk_validatedRequest<MXKFetchStudentsRequest>(request, error) != nullptr;
}

void MXKFetchStudentsOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  // An unchecked cast, valid because validateRequest has confirmed the type.
  auto fetch = std::static_pointer_cast<MXKFetchStudentsRequest>(request);
  auto& manager = mxk_daemonActiveClass();
  std::vector<std::shared_ptr<MXKStudent>> students;
  if (fetch->courseIdentifier()) {
    PFErrorRef error;
    auto enrolled = manager.studentsForCourseWithIdentifier(*fetch->courseIdentifier(), &error);
    // A null list means the lookup failed, and its error ends the operation; an empty list is a
    // valid answer and goes on.
    if (!enrolled) return endOperationWithError(error);
    students = std::move(*enrolled);
  } else {
    students = mxk_daemonCourseCatalogController().students();
  }
  // No identifier list means no filter, while an empty list engages the set and matches nobody.
  // With students a, b and c in the catalog, no list answers all three, [a, x] answers a, and []
  // answers none.
  std::optional<std::set<std::string>> wanted;
  if (const auto& identifiers = fetch->studentIdentifiers())
    wanted.emplace(identifiers->begin(), identifiers->end());
  // Keyed by identifier, so a student listed twice appears once; emplace keeps the first entry.
  std::map<std::string, std::shared_ptr<MXKStudent>> byIdentifier;
  for (auto& student : students) {
    if (wanted && !wanted->contains(student->studentIdentifier())) continue;
    // The pointer is moved out of the local list, so students must not be read after this loop.
    byIdentifier.emplace(student->studentIdentifier(), std::move(student));
  }
  // Students named by identifier who only answered the running invitation
  // are answered as their devices described them, so the invitation screens
  // can show who is joining.
  if (wanted && !fetch->courseIdentifier())
    if (auto active = mxk_daemonActiveClassIfAny())
      for (const auto& identifier : *wanted)
        if (!byIdentifier.contains(identifier))
          if (auto invitee = active->invitedStudentWithIdentifier(identifier)) byIdentifier.emplace(identifier, invitee);
  auto result = std::make_shared<MXKFetchStudentsResultObject>();
  result->setStudentsByIdentifier(std::move(byIdentifier));
  endOperationWithResultObject(result);
}

bool MXKDeleteStudentsOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  auto remove = mxk_validatedRequest<MXKDeleteStudentsRequest>(request, error);
  // The list itself must be present because runWithRequest dereferences it; an empty list passes
  // this check.
  return remove && mxk_requireField(remove->studentIdentifiers().has_value(), "request.studentIdentifiers", error);
}

void MXKDeleteStudentsOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto remove = std::static_pointer_cast<MXKDeleteStudentsRequest>(request);
  auto& controller = mxk_daemonCourseCatalogController();
  // Stays null when the request names no course, which later selects both the permission check and
  // the kind of removal.
  std::shared_ptr<MXKCourse> course;
  if (remove->courseIdentifier()) {
    course = controller.courseWithIdentifier(*remove->courseIdentifier());
    if (!course) return endOperationWithError(mxk_courseNotFoundError(*remove->courseIdentifier()));
  }
  // Filled completely before the controller is called. With [a, b, x] and x unknown, the loop
  // returns an error while a and b are still only collected here.
  std::vector<std::shared_ptr<MXKStudent>> students;
  for (const auto& identifier : *remove->studentIdentifiers()) {
    auto student = controller.studentWithIdentifier(identifier);
    if (!student)
      return endOperationWithError(
          MXKErrorWithCodeAndUserInfo(MXKErrorCodeStudentNotFound, {{"Identifier", PFValue(identifier)}}));
    // Without a course the students leave the whole catalog, so each record
    // must itself be one the teacher may change.
    bool modifiable = course ? course->isModifiable() : student->isModifiable();
    if (!modifiable) return endOperationWithError(mxk_notModifiableError());
    students.push_back(std::move(student));
  }
  // The completion holds a shared reference, so the operation is still alive when the controller
  // answers.
  auto operation = sharedAs<MXKDeleteStudentsOperation>();
  auto completion = [operation](PFErrorRef error) {
    PF_ASSERT_MAIN_THREAD();
    // The operation may have ended before the answer arrives; without this check it would end a
    // second time.
    if (!operation->isExecuting()) return;
    if (error) return operation->endOperationWithError(error);
    // Success has nothing to report, so the result object is null.
    operation->endOperationWithResultObject(nullptr);
  };
  // In school-directory mode removing from the whole catalog answers an
  // error through the completion.
  if (course)
    controller.removeStudentsFromCourseCompletion(students, course, completion);
  else
    controller.removeStudentsCompletion(students, completion);
}

// --- Groups ---

bool MXKFetchStudentGroupsOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                     PFErrorRef* error) {
  auto fetch = mxk_validatedRequest<MXKFetchStudentGroupsRequest>(request, error);
  // One of the two is enough. An empty identifier list counts as missing, since without a course
  // it would name nothing to look up.
  return fetch && mxk_requireField(fetch->courseIdentifier() ||
                                       (fetch->groupIdentifiers() && !fetch->groupIdentifiers()->empty()),
                                   "request.courseIdentifier || request.groupIdentifiers", error);
}

void MXKFetchStudentGroupsOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto fetch = std::static_pointer_cast<MXKFetchStudentGroupsRequest>(request);
  auto& controller = mxk_daemonCourseCatalogController();
  // Ordered by group identifier; a repeated identifier in the request leads to a single entry.
  std::map<std::string, std::shared_ptr<MXKTeacherCreatedGroup>> groups;
  auto add = [&](const std::string& key, const std::shared_ptr<MXKStudentGroup>& group) {
    // Only teacher-made groups travel in this result.
    if (auto made = std::dynamic_pointer_cast<MXKTeacherCreatedGroup>(group)) groups.emplace(key, made);
  };
  if (fetch->courseIdentifier()) {
    // Unlike in the student fetch, an empty list here means no filter, so naming a course with []
    // answers all its teacher-made groups.
    std::optional<std::set<std::string>> wanted;
    if (const auto& identifiers = fetch->groupIdentifiers(); identifiers && !identifiers->empty())
      wanted.emplace(identifiers->begin(), identifiers->end());
    for (const auto& group : controller.groupsInCourseWithIdentifier(*fetch->courseIdentifier())) {
      // The identifier is the key of the result map, so a group without one can't be represented.
      if (group->groupIdentifier().empty()) continue;
      if (wanted && !wanted->contains(group->groupIdentifier())) continue;
      add(group->groupIdentifier(), group);
    }
  } else {
    // Validation has made sure that the list exists and is not empty when there is no course.
    // Identifiers that match no group are left out of the answer without an error.
    for (const auto& identifier : *fetch->groupIdentifiers())
      if (auto group = controller.groupWithIdentifier(identifier)) add(identifier, group);
  }
  auto result = std::make_shared<MXKFetchStudentGroupsResultObject>();
  result->setGroupsByIdentifier(std::move(groups));
  endOperationWithResultObject(result);
}

bool MXKCreateStudentGroupOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                     PFErrorRef* error) {
  auto create = mxk_validatedRequest<MXKCreateStudentGroupRequest>(request, error);
  // The name must have text, but the rank only has to be present, so a rank of 0 is accepted. The
  // student list is not required.
  return create && mxk_requireField(create->courseIdentifier() != nullptr, "request.courseIdentifier", error) &&
         mxk_requireField(create->groupName() && !create->groupName()->empty(), "request.groupName", error) &&
         mxk_requireField(create->displayRank().has_value(), "request.displayRank", error);
}

void MXKCreateStudentGroupOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto create = std::static_pointer_cast<MXKCreateStudentGroupRequest>(request);
  auto& controller = mxk_daemonCourseCatalogController();
  std::shared_ptr<MXKTeacherCreatedGroup> group;
  // Each pass builds a candidate and keeps it only if the catalog has no group under its
  // identifier. The first free one ends the loop; if all 100 are taken, group stays null and the
  // operation ends with an error.
  for (int attempt = 0; attempt < kGroupIdentifierAttempts && !group; ++attempt) {
    auto candidate = std::make_shared<MXKTeacherCreatedGroup>(create->courseIdentifier());
    if (!controller.groupWithIdentifier(candidate->groupIdentifier())) group = std::move(candidate);
  }
  if (!group) return endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorItemNotFound));
  group->setGroupName(create->groupName());
  // A request without students creates an empty group.
  group->setStudentIdentifiers(create->studentIdentifiers().value_or(std::vector<std::string>{}));
  group->setDisplayRank(PFValue(*create->displayRank()));
  auto result = std::make_shared<MXKCreateStudentGroupResultObject>();
  // Set before the change is submitted, because the completion is given this result object to end
  // with.
  result->setGroupIdentifier(group->groupIdentifier());
  // The block captures the local group by reference, so it is valid only while this method is
  // running.
  controller.performChanges([&] { controller.upsertGroup(group); },
                            mxk_endingCompletion(sharedAs<MXKCreateStudentGroupOperation>(), result));
}

bool MXKUpdateStudentGroupOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                     PFErrorRef* error) {
  auto update = mxk_validatedRequest<MXKUpdateStudentGroupRequest>(request, error);
  return update && mxk_requireField(update->group() != nullptr, "request.group", error);
}

void MXKUpdateStudentGroupOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto update = std::static_pointer_cast<MXKUpdateStudentGroupRequest>(request);
  auto& controller = mxk_daemonCourseCatalogController();
  const auto& sent = update->group();
  // The identifier is the only link between the edited group and the catalog; an unknown one is an
  // error and doesn't create a group.
  auto stored = controller.groupWithIdentifier(sent->groupIdentifier());
  if (!stored) return endOperationWithError(groupNotFoundError(sent->groupIdentifier()));

  // The client edits name, rank and members; the course is the stored one,
  // and a member must be a student of it.
  auto course = controller.courseWithIdentifier(*stored->courseIdentifier());
  // Stays empty when the course isn't found or has no student list, and the replacement then gets
  // no members.
  std::set<std::string> enrolled;
  if (course)
    for (const auto& identifier : course->studentIdentifiers().value_or(std::vector<std::string>{}))
      enrolled.insert(identifier);
  // Keeps the order the client sent and silently drops identifiers outside the course: sent [c, x,
  // a] with a, b and c enrolled gives [c, a].
  std::vector<std::string> members;
  for (const auto& identifier : sent->studentIdentifiers())
    if (enrolled.contains(identifier)) members.push_back(identifier);

  // A new object under the stored identifier and course, so the stored group isn't altered while
  // the edit is being assembled.
  auto replacement = std::make_shared<MXKTeacherCreatedGroup>(stored->groupIdentifier(), stored->courseIdentifier());
  replacement->setGroupName(sent->groupName());
  replacement->setDisplayRank(sent->displayRank());
  // Taken from the stored group because archives don't carry the catalog name, so a decoded group
  // has none.
  replacement->setCatalogName(stored->catalogName());
  // The setter also removes repeats, so a member sent twice is stored once.
  replacement->setStudentIdentifiers(members);
  controller.performChanges([&] { controller.upsertGroup(replacement); },
                            mxk_endingCompletion(sharedAs<MXKUpdateStudentGroupOperation>()));
}

bool MXKDeleteStudentGroupOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                     PFErrorRef* error) {
  auto remove = mxk_validatedRequest<MXKDeleteStudentGroupRequest>(request, error);
  // The whole group travels in the request, though the handler reads just its identifier.
  return remove && mxk_requireField(remove->group() != nullptr, "request.group", error);
}

void MXKDeleteStudentGroupOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto remove = std::static_pointer_cast<MXKDeleteStudentGroupRequest>(request);
  auto& controller = mxk_daemonCourseCatalogController();
  const auto& sent = remove->group();
  auto stored = controller.groupWithIdentifier(sent->groupIdentifier());
  if (!stored) return endOperationWithError(groupNotFoundError(sent->groupIdentifier()));
  // Removes the catalog's own object; the other fields of the sent group may be out of date and
  // have no influence.
  controller.performChanges([&] { controller.removeGroup(stored); },
                            mxk_endingCompletion(sharedAs<MXKDeleteStudentGroupOperation>()));
}
