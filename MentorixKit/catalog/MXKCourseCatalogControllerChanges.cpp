// The catalog controller's write side: each change goes to the target user
// catalog (or to the school directory), is saved and announced as one change
// (performChanges), or leaves everything as it was when it cannot be saved.

#include "MentorixKit/catalog/MXKCourseCatalogController.h"

#include <algorithm>
#include <set>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogControllerSupport.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentGroup.h"
#include "MentorixKit/catalog/MXKVSMCourseCatalogSource.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"

using namespace mxk_course_catalog_controller;

// Edits the courses, groups, students and certificate anchors held by the catalogs, mainly through
// lambdas handed to performChanges. Within a lambda the catalog is changed first, then a save and
// the notifications are asked for; performChanges acts on them once the lambda has returned. A
// nested performChanges joins the outer one, so compound removals are built from the single-item
// methods and still end in one save and one answer. Course methods that take a completion branch
// on isVSM() and hand the work to VSMCourseCatalogController_ instead; the plain ones go to the
// local catalogs without checking the mode.
void MXKCourseCatalogController::upsertCourse(const std::shared_ptr<MXKCourse>& course) {
  if (courseWithIdentifier(*course->courseIdentifier())) updateCourse(course);
  else addCourse(course);
}

// Serves for new and known courses alike, since the catalog call is an upsert. The course needs a
// non-null identifier when it comes through upsertCourse, which dereferences it.
void MXKCourseCatalogController::addCourse(const std::shared_ptr<MXKCourse>& course) {
  performChanges([&] {
    targetUserCatalog_->upsertCourse(course);
    saveCatalogChanges(targetUserCatalog_);
    notifyCoursesDidChange();
  });
}

void MXKCourseCatalogController::updateCourse(const std::shared_ptr<MXKCourse>& course) { addCourse(course); }

// Outside VSM, addCourse opens its own performChanges, which joins this one; the completion
// therefore hears the result of the save, with null for success. In VSM the completion belongs to
// the VSM controller, and the notification is asked for as soon as that call returns, without
// waiting for the answer.
void MXKCourseCatalogController::addCourseCompletion(const std::shared_ptr<MXKCourse>& course, Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  if (isVSM()) {
    VSMCourseCatalogController_->addCourseToVSM(course, std::move(completion));
    notifyCoursesDidChange();
    return;
  }
  performChanges([&] { addCourse(course); }, std::move(completion));
}

void MXKCourseCatalogController::updateCourseCompletion(const std::shared_ptr<MXKCourse>& course,
                                                        Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  if (isVSM()) {
    // The VSM controller is given both the course as now known and the edited one, so the
    // identifier must already be in the catalog; an unknown course trips the assertion instead of
    // being added.
    auto existing = courseWithIdentifier(*course->courseIdentifier());
    PF_ASSERT(existing != nullptr, "Should not call update for a non-existent VSM class");
    VSMCourseCatalogController_->updateExistingCourseWithCourse(existing, course, std::move(completion));
    notifyCoursesDidChange();
    return;
  }
  performChanges([&] { updateCourse(course); }, std::move(completion));
}

void MXKCourseCatalogController::removeCourse(const std::shared_ptr<MXKCourse>& course) {
  PF_ASSERT_MAIN_THREAD();
  performChanges([&] {
    // value_or yields a copy of the list, so the loop is unaffected if unenrolling a student edits
    // the course's own identifiers. Students go first, while the course and its groups can still
    // be looked up: removeStudentFromCourse needs both. Identifiers with no student in the target
    // user catalog are skipped, and a course without a list counts as empty.
    for (const auto& identifier : course->studentIdentifiers().value_or(std::vector<std::string>())) {
      if (auto student = targetUserCatalog_->studentWithIdentifier(identifier)) removeStudentFromCourse(student, course);
    }
    for (const auto& group : targetUserCatalog_->groupsInCourseWithIdentifier(*course->courseIdentifier())) {
      targetUserCatalog_->removeGroup(group);
    }
    targetUserCatalog_->removeAuxiliaryInfoForCourseWithIdentifier(course->courseIdentifier());
    targetUserCatalog_->removeCourse(course);
    saveCatalogChanges(targetUserCatalog_);
    notifyCoursesDidChange();
  });
}

void MXKCourseCatalogController::removeCourseCompletion(const std::shared_ptr<MXKCourse>& course,
                                                        Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  if (isVSM()) {
    VSMCourseCatalogController_->removeCourseFromVSM(course, std::move(completion));
    return;
  }
  performChanges([&] { removeCourse(course); }, std::move(completion));
}

void MXKCourseCatalogController::upsertAuxiliaryInfoForCourseIdentifier(
    const std::shared_ptr<MXKCourseAuxiliaryInfo>& info, const FWFControlGroupIdentifierRef& identifier) {
  PF_ASSERT_MAIN_THREAD();
  performChanges([&] {
    targetUserCatalog_->upsertAuxiliaryInfoForCourseIdentifier(info, identifier);
    saveCatalogChanges(targetUserCatalog_);
    notifyCourseAuxiliaryInfoDidChange();
  });
}

void MXKCourseCatalogController::removeAuxiliaryInfoForCourseWithIdentifier(
    const FWFControlGroupIdentifierRef& identifier) {
  PF_ASSERT_MAIN_THREAD();
  performChanges([&] {
    targetUserCatalog_->removeAuxiliaryInfoForCourseWithIdentifier(identifier);
    saveCatalogChanges(targetUserCatalog_);
    notifyCourseAuxiliaryInfoDidChange();
  });
}

void MXKCourseCatalogController::upsertGroup(const std::shared_ptr<MXKStudentGroup>& group) {
  PF_ASSERT_MAIN_THREAD();
  performChanges([&] {
    targetUserCatalog_->upsertGroup(group);
    saveCatalogChanges(targetUserCatalog_);
    notifyGroupsDidChange();
  });
}

void MXKCourseCatalogController::removeGroup(const std::shared_ptr<MXKStudentGroup>& group) {
  PF_ASSERT_MAIN_THREAD();
  const auto& course = group->courseIdentifier();
  performChanges([&] {
    // A group with no course identifier, or whose course is in neither target catalog, is left
    // alone and no save is asked for; the notification is asked for in either case.
    if (course && (targetClassCatalog_->courseWithIdentifier(*course) || targetUserCatalog_->courseWithIdentifier(*course))) {
      targetUserCatalog_->removeGroup(group);
      saveCatalogChanges(targetUserCatalog_);
    }
    notifyGroupsDidChange();
  });
}

void MXKCourseCatalogController::upsertStudent(const std::shared_ptr<MXKStudent>& student) {
  PF_ASSERT_MAIN_THREAD();
  performChanges([&] {
    targetUserCatalog_->upsertStudent(student);
    saveCatalogChanges(targetUserCatalog_);
    notifyStudentsDidChange();
  });
}

// Goes to the ad hoc catalog, unlike upsertStudent, which writes to the target user catalog. The
// enrollment state is set on the caller's own object before it is stored.
void MXKCourseCatalogController::upsertMentorix(const std::shared_ptr<MXKStudent>& mentorix) {
  PF_ASSERT_MAIN_THREAD();
  performChanges([&] {
    mentorix->setEnrollmentState(4);
    adHocCatalog_->upsertMentorix(mentorix);
    saveCatalogChanges(adHocCatalog_);
    notifyStudentsDidChange();
  });
}

// Takes the student out of the course and out of that course's groups, and returns whether at
// least one group changed. It neither saves nor notifies: the caller does both, and needs the
// result to save group edits and announce them.
bool MXKCourseCatalogController::unenrollStudentFromCourse(const std::shared_ptr<MXKStudent>& student,
                                                           const std::shared_ptr<MXKCourse>& course) {
  targetUserCatalog_->removeStudentAndAssociatedCertificatesFromCourse(student, course);
  bool groupChanged = false;
  for (const auto& group : groupsInCourseWithIdentifier(*course->courseIdentifier())) {
    // The removal stands to the left of || so that it runs for each group. With the operands
    // swapped, a change in the first of two groups would short-circuit the second, and the student
    // would stay in it.
    groupChanged = group->removeStudentsWithIdentifiers({student->studentIdentifier()}) || groupChanged;
  }
  return groupChanged;
}

// The enrolment check has to follow the unenrolling, or this course would still count. A student
// in courses A and B who leaves A stays in the catalog; on leaving B as well, no course remains
// and the student is removed too, which adds the students notification.
void MXKCourseCatalogController::removeStudentFromCourse(const std::shared_ptr<MXKStudent>& student,
                                                         const std::shared_ptr<MXKCourse>& course) {
  PF_ASSERT_MAIN_THREAD();
  performChanges([&] {
    bool groupChanged = unenrollStudentFromCourse(student, course);
    // Groups are edited in place, which the catalogs do not record.
    if (isStudentEnrolledInAnyCourse(student->studentIdentifier())) {
      saveClassAndUserCatalogs(groupChanged);
      notifyCoursesDidChange();
    } else {
      targetUserCatalog_->removeStudent(student);
      saveClassAndUserCatalogs(groupChanged);
      notifyCoursesDidChange();
      notifyStudentsDidChange();
    }
    if (groupChanged) notifyGroupsDidChange();
  });
}

void MXKCourseCatalogController::removeStudent(const std::shared_ptr<MXKStudent>& student) {
  PF_ASSERT_MAIN_THREAD();
  performChanges([&] {
    // The flags gather results over all the student's courses, so course and group notifications
    // are asked for once after the loop, and not at all if the student was in no course or no
    // group.
    bool courseChanged = false;
    bool groupChanged = false;
    for (const auto& course : courses()) {
      const auto& enrolled = course->studentIdentifiers();
      if (!enrolled || std::find(enrolled->begin(), enrolled->end(), student->studentIdentifier()) == enrolled->end()) {
        continue;
      }
      groupChanged = unenrollStudentFromCourse(student, course) || groupChanged;
      courseChanged = true;
    }
    // The enrolments and anchors left the user catalog: it is saved with the
    // class catalog, or the change would be lost at the next start.
    saveClassAndUserCatalogs(groupChanged);
    notifyStudentsDidChange();
    if (courseChanged) notifyCoursesDidChange();
    if (groupChanged) notifyGroupsDidChange();
  });
}

// All the students leave in one change: each removeStudent joins the outer performChanges, so
// thirty students cost one save request, and if that save fails the completion gets its error. In
// VSM nothing is changed and the completion is answered at once with an error.
void MXKCourseCatalogController::removeStudentsCompletion(const std::vector<std::shared_ptr<MXKStudent>>& students,
                                                          Completion completion) {
  if (isVSM()) {
    mxk_lessonaryGeneral().error("This method is unavailable in an VSM context");
    if (completion) completion(MXKError(MXKErrorCodeUnavailableInMode));
    return;
  }
  performChanges(
      [&] {
        for (const auto& student : students) removeStudent(student);
      },
      std::move(completion));
}

void MXKCourseCatalogController::removeStudentsFromCourseCompletion(
    const std::vector<std::shared_ptr<MXKStudent>>& students, const std::shared_ptr<MXKCourse>& course,
    Completion completion) {
  if (isVSM()) {
    std::set<std::string> leaving;
    for (const auto& student : students) leaving.insert(student->studentIdentifier());
    // In VSM a removal is sent as an update of the whole course, built on a copy whose student
    // list is filtered. With students a, b, c and b leaving, the copy gets a, c in the same order;
    // identifiers that were not enrolled make no difference. updateCourseCompletion then finds the
    // existing course by the copy's identifier.
    auto edited = course->copy();
    std::vector<std::string> remaining;
    for (const auto& identifier : course->studentIdentifiers().value_or(std::vector<std::string>())) {
      if (!leaving.count(identifier)) remaining.push_back(identifier);
    }
    edited->setStudentIdentifiers(std::move(remaining));
    updateCourseCompletion(edited, std::move(completion));
    return;
  }
  performChanges(
      [&] {
        for (const auto& student : students) removeStudentFromCourse(student, course);
      },
      std::move(completion));
}

void MXKCourseCatalogController::upsertDeviceGroup(const std::shared_ptr<MXKDeviceGroup>&) {
  PF_ASSERT_MAIN_THREAD();
  PFFatal("Device groups can only be modified using an education configuration profile");
}

void MXKCourseCatalogController::removeDeviceGroup(const std::shared_ptr<MXKDeviceGroup>&) {
  PF_ASSERT_MAIN_THREAD();
  PFFatal("Device groups can only be modified using an education configuration profile");
}

// Anchor changes are saved without a notification, here and in the setter below, so observers are
// not told of them by these methods.
void MXKCourseCatalogController::addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(
    const PFData& persistentID, const std::string& studentIdentifier,
    const FWFControlGroupIdentifierRef& courseIdentifier) {
  performChanges([&] {
    targetUserCatalog_->addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(
        persistentID, studentIdentifier, courseIdentifier);
    saveCatalogChanges(targetUserCatalog_);
  });
}

void MXKCourseCatalogController::setStudentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(
    const MXKPersistentIDSet& persistentIDs, const std::string& studentIdentifier,
    const FWFControlGroupIdentifierRef& courseIdentifier) {
  performChanges([&] {
    targetUserCatalog_->setStudentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(
        persistentIDs, studentIdentifier, courseIdentifier);
    saveCatalogChanges(targetUserCatalog_);
  });
}

// Edits the catalog in memory and asks for neither a save nor a notification. Unlike
// removeStudentFromCourse, it leaves the course's groups untouched and does not go on to remove a
// student who has no course left.
void MXKCourseCatalogController::removeStudentAndAssociatedCertificatesFromCourse(
    const std::shared_ptr<MXKStudent>& student, const std::shared_ptr<MXKCourse>& course) {
  targetUserCatalog_->removeStudentAndAssociatedCertificatesFromCourse(student, course);
}

void MXKCourseCatalogController::purgeInvalidStudentCertificates() {
  targetClassCatalog_->purgeInvalidStudentCertificates();
  // The class and user targets may be the same catalog; the comparison keeps it from being swept
  // twice.
  if (targetUserCatalog_ != targetClassCatalog_) targetUserCatalog_->purgeInvalidStudentCertificates();
  // The sweep deleted keychain items and rewrote the anchors: keep the two
  // in step on disk.
  saveClassAndUserCatalogs();
}
