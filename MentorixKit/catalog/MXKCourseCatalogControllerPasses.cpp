// Passes the catalog controller runs over a catalog when it is read or
// installed: default looks, the modifiable flags, and groups trimmed to the
// course's students.

#include "MentorixKit/catalog/MXKCourseCatalogController.h"

#include <set>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentGroup.h"
#include "platform/foundation/PFAssert.h"

// Brings courses, students and groups into the state the controller expects, editing the objects
// in place. The passes for looks and flags touch only what is missing or differs and return
// whether they changed anything, so a caller can tell if there is something to save. The group
// trim returns nothing and works on the target catalogs, which must be up to date before it runs.
// None of the passes saves or notifies.
bool MXKCourseCatalogController::assignCourseBackgroundAndMascotIfNeededForCoursesInCatalog(MXKCourseCatalog& catalog) {
  bool changed = false;
  for (const auto& course : catalog.courses()) {
    if (!course->courseBackgroundName()) {
      course->setCourseBackgroundName(MXKCourseBackground::defaultBackground()->backgroundName());
      changed = true;
    }
    if (!course->courseMascotImageName()) {
      // The default mascot depends on the catalog: one that cannot be modified gets the immutable
      // default.
      course->setCourseMascotImageName(catalog.isModifiable() ? MXKCourseMascot::defaultMascot()->imageName()
                                                              : MXKCourseMascot::defaultImmutableMascot()->imageName());
      changed = true;
    }
  }
  return changed;
}

bool MXKCourseCatalogController::updateModifiableFlagIfNeededForStudentsInCatalog(MXKCourseCatalog& catalog) {
  bool changed = false;
  for (const auto& student : catalog.students()) {
    if (student->isModifiable()) {
      student->setModifiable(false);
      changed = true;
    }
  }
  return changed;
}

bool MXKCourseCatalogController::updateAdHocCourseSubtitleModifiableFlagIfNeeded() {
  bool changed = false;
  for (const auto& course : adHocCatalog_->courses()) {
    // Ad hoc courses go the opposite way from the students above: here the flag is switched on.
    if (!course->isSubtitleModifiable()) {
      course->setSubtitleModifiable(true);
      changed = true;
    }
  }
  return changed;
}

void MXKCourseCatalogController::trimUnenrolledUsersFromGroupsForCourseIdentifier(
    const FWFControlGroupIdentifierRef& identifier) {
  PF_ASSERT(identifier != nullptr, "Invalid parameter not satisfying: %@", "courseIdentifier");
  if (!targetUserCatalog_) return;
  auto course = courseWithIdentifier(*identifier);
  std::vector<std::string> enrolled;
  // A course that is not found, or has no student list, leaves the enrolled set empty, so its
  // groups lose all their members.
  if (course && course->studentIdentifiers()) enrolled = *course->studentIdentifiers();
  std::set<std::string> enrolledSet(enrolled.begin(), enrolled.end());
  for (const auto& group : targetUserCatalog_->groupsInCourseWithIdentifier(*identifier)) {
    // Strangers are collected first, so that the group's list is not changed while it is being
    // walked. With a group of a, b, c and a, c, d enrolled, only b is removed; d is not added.
    std::set<std::string> strangers;
    for (const auto& member : group->studentIdentifiers()) {
      if (!enrolledSet.count(member)) strangers.insert(member);
    }
    if (!strangers.empty()) group->removeStudentsWithIdentifiers(strangers);
  }
}
