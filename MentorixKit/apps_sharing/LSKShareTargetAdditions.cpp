/*
 * Fills a share target for a course or for one of its groups from the catalog, the class's current
 * device pairs and a picture cache. Both builders take the same steps: identity and name from the
 * model object, the secondary name from a count of device pairs, and the icon from the students'
 * pictures. Nothing is kept between calls, so a target shows the count and picture of the moment
 * it was built.
 */
#include "MentorixKit/apps_sharing/LSKShareTargetAdditions.h"

#include <map>

#include "MentorixKit/apps_sharing/MXKGroupImageDescriptorShareTargets.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKFileBackedGroupImageCache.h"
#include "MentorixKit/catalog/MXKGroupImageDescriptor.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentGroup.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/core/setup/MXKLocalizedStrings.h"
#include "platform/lessonarykit/values/LSKShareTarget.h"

std::optional<PFData> mxk_shareTargetImageDataForStudentIdentifiers(const std::vector<std::string>& studentIdentifiers,
                                                                    const MXKCourseCatalogController& catalog,
                                                                    MXKFileBackedGroupImageCache* cache) {
  if (!cache) return std::nullopt;
  std::vector<std::shared_ptr<MXKStudent>> students;
  // Identifiers the catalog does not know are skipped and the others keep their order. If the
  // second of three is unknown, the descriptor is made from the first and third.
  for (const auto& identifier : studentIdentifiers)
    if (auto student = catalog.studentWithIdentifier(identifier)) students.push_back(student);
  auto descriptor = mxk_shareTargetDescriptorForStudents(students);
  return cache->groupImageDataForDescriptor(*descriptor);
}

std::uint64_t mxk_countOfOnlineStudentsInCourse(const MXKCourse& course, const MXKLessonaryManager& lessonaryManager) {
  // The identifier is dereferenced, so the course must have one.
  return lessonaryManager.studentDevicePairsForCourseWithIdentifier(*course.courseIdentifier()).size();
}

// Pairs are first tallied per student in one pass over the course, then the tallies of the group's
// students are added up. If s1 has two devices in class and s2 has one, a group of s1 and s3
// counts 2.
std::uint64_t mxk_countOfOnlineStudentsInTeacherCreatedGroup(const MXKStudentGroup& group, const MXKCourse& course,
                                                             const MXKLessonaryManager& lessonaryManager) {
  std::map<std::string, std::uint64_t> pairsByStudent;
  for (const auto& pair : lessonaryManager.studentDevicePairsForCourseWithIdentifier(*course.courseIdentifier()))
    ++pairsByStudent[pair->studentIdentifier()];
  std::uint64_t count = 0;
  for (const auto& student : group.studentIdentifiers()) {
    // A student without a device in class has no entry and adds nothing.
    auto found = pairsByStudent.find(student);
    if (found != pairsByStudent.end()) count += found->second;
  }
  return count;
}

std::shared_ptr<LSKShareTarget> mxk_courseShareTargetFromCourse(const MXKCourse& course,
                                                                const MXKCourseCatalogController& catalog,
                                                                MXKFileBackedGroupImageCache* cache,
                                                                const MXKLessonaryManager& lessonaryManager) {
  auto target = std::make_shared<LSKShareTarget>();
  target->setCourseIdentifier(course.courseIdentifier());
  target->setType(std::string("course"));
  // For a course the target's own identifier is the course identifier in string form, so both
  // fields name the same thing.
  target->setIdentifier(course.courseIdentifier()->stringValue());
  target->setDisplayName(course.courseName());
  target->setSecondaryName(MXKStringFromStudentCount(mxk_countOfOnlineStudentsInCourse(course, lessonaryManager)));
  // The two flags repeat what the type string says, so all three have to be changed together.
  target->setCourse(true);
  target->setGroup(false);
  target->setSupportsFileURLs(true);
  // A course without a student list is treated as one with an empty list.
  target->setIconImageData(mxk_shareTargetImageDataForStudentIdentifiers(
      course.studentIdentifiers().value_or(std::vector<std::string>{}), catalog, cache));
  return target;
}

std::shared_ptr<LSKShareTarget> mxk_teacherCreatedGroupShareTargetFromGroup(const MXKStudentGroup& group,
                                                                            const MXKCourse& course,
                                                                            const MXKCourseCatalogController& catalog,
                                                                            MXKFileBackedGroupImageCache* cache,
                                                                            const MXKLessonaryManager& lessonaryManager) {
  auto target = std::make_shared<LSKShareTarget>();
  // This names the course the group belongs to, while the target's own identifier is the group's.
  // The group alone would not tell which course it comes from.
  target->setCourseIdentifier(course.courseIdentifier());
  target->setType(std::string("group"));
  target->setIdentifier(group.groupIdentifier());
  target->setDisplayName(group.groupName());
  // Counts only pairs of students in this group, though the lookup covers the whole course.
  target->setSecondaryName(
      MXKStringFromStudentCount(mxk_countOfOnlineStudentsInTeacherCreatedGroup(group, course, lessonaryManager)));
  target->setCourse(false);
  target->setGroup(true);
  target->setSupportsFileURLs(true);
  target->setIconImageData(mxk_shareTargetImageDataForStudentIdentifiers(group.studentIdentifiers(), catalog, cache));
  return target;
}
