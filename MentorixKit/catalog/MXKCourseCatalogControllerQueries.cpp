// The catalog controller's merged read side: the target class catalog first,
// the target user catalog over it.

#include "MentorixKit/catalog/MXKCourseCatalogController.h"

#include <algorithm>
#include <map>
#include <set>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogControllerSupport.h"
#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentGroup.h"
#include "platform/lessonarykit/values/LSKCourse.h"

using namespace mxk_course_catalog_controller;

// Merges the two catalogs by course key, organization UUID plus group ID, with the user catalog's
// version winning. With class courses A, B and user courses B', C the result is A, B', C: B' takes
// over B's slot and C goes to the end. Each course's identifier is dereferenced, so it must not be
// null.
std::vector<std::shared_ptr<MXKCourse>> MXKCourseCatalogController::courses() const {
  std::vector<std::shared_ptr<MXKCourse>> list = targetClassCatalog_->courses();
  // When both targets are one catalog object its list is already the answer, and the merge would
  // only replace each entry with itself.
  if (targetUserCatalog_ == targetClassCatalog_) return list;
  std::map<CourseKey, std::size_t> positions;
  // Indexes are stored rather than iterators, because the push_back below can reallocate the list.
  for (std::size_t i = 0; i < list.size(); ++i) positions[keyOf(*list[i]->courseIdentifier())] = i;
  for (const auto& course : targetUserCatalog_->courses()) {
    auto it = positions.find(keyOf(*course->courseIdentifier()));
    if (it != positions.end()) list[it->second] = course;
    else list.push_back(course);
  }
  return list;
}

// Builds new LSKCourse objects on each call, so two calls never share pointers. Each gets the
// controller's target catalog type, including those whose course came from the user catalog.
std::vector<std::shared_ptr<LSKCourse>> MXKCourseCatalogController::lskCourses() const {
  std::vector<std::shared_ptr<LSKCourse>> list;
  for (const auto& course : courses()) {
    auto lskCourse = std::make_shared<LSKCourse>(course->courseIdentifier(), targetCatalogType());
    lskCourse->setName(course->courseName());
    lskCourse->setCourseDescription(course->courseDescription());
    list.push_back(std::move(lskCourse));
  }
  return list;
}

std::shared_ptr<MXKCourse> MXKCourseCatalogController::courseWithIdentifier(
    const FWFControlGroupIdentifier& identifier) const {
  // The user catalog is asked only when the class catalog has no such course.
  if (auto course = targetClassCatalog_->courseWithIdentifier(identifier)) return course;
  return targetUserCatalog_->courseWithIdentifier(identifier);
}

// Here the class catalog's object wins: with class groups g1, g2 and user groups g2, g3 the result
// is g1, g2, g3, where g2 is the class catalog's object.
std::vector<std::shared_ptr<MXKStudentGroup>> MXKCourseCatalogController::groupsInCourseWithIdentifier(
    const FWFControlGroupIdentifier& identifier) const {
  auto groups = targetClassCatalog_->groupsInCourseWithIdentifier(identifier);
  if (targetUserCatalog_ == targetClassCatalog_) return groups;
  std::set<std::string> seen;
  for (const auto& group : groups) seen.insert(group->groupIdentifier());
  for (const auto& group : targetUserCatalog_->groupsInCourseWithIdentifier(identifier)) {
    // insert reports true only for an identifier not met before, so this one call both tests and
    // records it, and a repeat within the user list is dropped too.
    if (seen.insert(group->groupIdentifier()).second) groups.push_back(group);
  }
  return groups;
}

// Takes the class catalog's group first, the same precedence as the merged group list, so list and
// look-up agree on a group held by both.
std::shared_ptr<MXKStudentGroup> MXKCourseCatalogController::groupWithIdentifier(const std::string& identifier) const {
  if (auto group = targetClassCatalog_->groupWithIdentifier(identifier)) return group;
  return targetUserCatalog_->groupWithIdentifier(identifier);
}

// Class students come first and keep their objects; user students are appended only if their
// identifier is new.
std::vector<std::shared_ptr<MXKStudent>> MXKCourseCatalogController::students() const {
  auto list = targetClassCatalog_->students();
  if (targetUserCatalog_ == targetClassCatalog_) return list;
  std::set<std::string> seen;
  for (const auto& student : list) seen.insert(student->studentIdentifier());
  for (const auto& student : targetUserCatalog_->students()) {
    if (seen.insert(student->studentIdentifier()).second) list.push_back(student);
  }
  return list;
}

// Falls back to the user catalog on a miss. If both targets are one catalog, the second look-up
// just repeats the miss.
std::shared_ptr<MXKStudent> MXKCourseCatalogController::studentWithIdentifier(const std::string& identifier) const {
  if (auto student = targetClassCatalog_->studentWithIdentifier(identifier)) return student;
  return targetUserCatalog_->studentWithIdentifier(identifier);
}

// Same merge as students(), keyed by the device group's identifier.
std::vector<std::shared_ptr<MXKDeviceGroup>> MXKCourseCatalogController::deviceGroups() const {
  auto list = targetClassCatalog_->deviceGroups();
  if (targetUserCatalog_ == targetClassCatalog_) return list;
  std::set<std::string> seen;
  for (const auto& group : list) seen.insert(group->identifier());
  for (const auto& group : targetUserCatalog_->deviceGroups()) {
    if (seen.insert(group->identifier()).second) list.push_back(group);
  }
  return list;
}

std::shared_ptr<MXKDeviceGroup> MXKCourseCatalogController::deviceGroupWithIdentifier(
    const std::string& identifier) const {
  if (auto group = targetClassCatalog_->deviceGroupWithIdentifier(identifier)) return group;
  return targetUserCatalog_->deviceGroupWithIdentifier(identifier);
}

// Reads the user catalog alone, with no fallback to the class catalog, unlike the look-ups above.
std::shared_ptr<MXKCourseAuxiliaryInfo> MXKCourseCatalogController::auxiliaryInfoForCourseWithIdentifier(
    const FWFControlGroupIdentifier& identifier) const {
  return targetUserCatalog_->auxiliaryInfoForCourseWithIdentifier(identifier);
}

// Counts distinct identifiers rather than list entries, because students() returns a single
// catalog's list without removing repeats.
std::size_t MXKCourseCatalogController::countOfStudents() const {
  std::set<std::string> identifiers;
  for (const auto& student : students()) identifiers.insert(student->studentIdentifier());
  return identifiers.size();
}

// Searches the merged courses, so for a course in both catalogs only the user catalog's student
// list counts: a student named only in the class catalog's version is not found through that
// course.
bool MXKCourseCatalogController::isStudentEnrolledInAnyCourse(const std::string& studentIdentifier) const {
  for (const auto& course : courses()) {
    const auto& enrolled = course->studentIdentifiers();
    // A course may carry no student list at all; the first test skips it before the list is
    // dereferenced.
    if (enrolled && std::find(enrolled->begin(), enrolled->end(), studentIdentifier) != enrolled->end()) return true;
  }
  return false;
}
