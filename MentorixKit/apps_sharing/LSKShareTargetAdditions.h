#pragma once
// Share targets of the running class: the whole class and each of its
// teacher-created groups, with their names, how many of their devices are
// in class, and an icon made of their first three people's pictures.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFData.h"

class LSKShareTarget;
class MXKCourse;
class MXKCourseCatalogController;
class MXKFileBackedGroupImageCache;
class MXKLessonaryManager;
class MXKStudentGroup;

// A null cache leaves the target without an icon.
std::shared_ptr<LSKShareTarget> mxk_courseShareTargetFromCourse(const MXKCourse& course,
                                                                const MXKCourseCatalogController& catalog,
                                                                MXKFileBackedGroupImageCache* cache,
                                                                const MXKLessonaryManager& lessonaryManager);
std::shared_ptr<LSKShareTarget> mxk_teacherCreatedGroupShareTargetFromGroup(const MXKStudentGroup& group,
                                                                            const MXKCourse& course,
                                                                            const MXKCourseCatalogController& catalog,
                                                                            MXKFileBackedGroupImageCache* cache,
                                                                            const MXKLessonaryManager& lessonaryManager);
// The cached group picture of the students' icon; nothing when none is cached.
std::optional<PFData> mxk_shareTargetImageDataForStudentIdentifiers(const std::vector<std::string>& studentIdentifiers,
                                                                    const MXKCourseCatalogController& catalog,
                                                                    MXKFileBackedGroupImageCache* cache);
// Active pairs of the course in the class (0 unless it is the active one);
// a student with two devices counts twice.
std::uint64_t mxk_countOfOnlineStudentsInCourse(const MXKCourse& course, const MXKLessonaryManager& lessonaryManager);
// The course's active pairs of the group's students.
std::uint64_t mxk_countOfOnlineStudentsInTeacherCreatedGroup(const MXKStudentGroup& group, const MXKCourse& course,
                                                             const MXKLessonaryManager& lessonaryManager);
