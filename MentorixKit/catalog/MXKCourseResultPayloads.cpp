/*
 * Registers the payload classes with their base classes and lists the fields that each one codes,
 * alongside the one accessor that needs the full dictionary type.
 */
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKCourseExpiration.h"
#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/core/graphics/MXKZoomableCollectionViewState.h"
#include "MentorixKit/protocol/MXKPayloadCoding.h"

PF_REGISTER_CLASS(MXKFetchCoursesResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKFetchCourseExpirationsResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKCreateCourseResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKFetchMentorixsResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKSetMentorixRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchDeviceGroupsResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKFetchCourseAuxiliaryInfoResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKUpdateCourseAuxiliaryInfoRequest, KXTTaskRequest);

// PF_FIELD_KEY sets an explicit key where it differs from the member's name, as with "VSM" for
// isVSM_. Both ends of an archive have to agree on these strings, so renaming a member must not
// alter its key.
PF_FIELDS(MXKFetchCoursesResultObject, KXTTaskResultObject, PF_FIELD(coursesByIdentifier), PF_FIELD(supportsClassCreation),
          PF_FIELD_KEY("requireLocationForCourses", shouldRequireLocationForCourses_),
          PF_FIELD_KEY("courseSubtitles", hasCourseSubtitles_), PF_FIELD_KEY("VSM", isVSM_), PF_FIELD(organizationName))

std::optional<std::vector<std::shared_ptr<MXKCourse>>> MXKFetchCoursesResultObject::courses() const {
  // Keeps "no dictionary" apart from "no courses": the first gives nullopt, the second an empty
  // vector.
  if (!coursesByIdentifier_) return std::nullopt;
  std::vector<std::shared_ptr<MXKCourse>> courses;
  courses.reserve(coursesByIdentifier_->size());
  // Drops the identifiers and shares the course objects instead of copying them.
  for (const auto& [identifier, course] : *coursesByIdentifier_) courses.push_back(course);
  return courses;
}

PF_FIELDS(MXKFetchCourseExpirationsResultObject, KXTTaskResultObject, PF_FIELD(courseExpirationsByCourseIdentifier))

PF_FIELDS(MXKCreateCourseResultObject, KXTTaskResultObject, PF_FIELD(course))

PF_FIELDS(MXKFetchMentorixsResultObject, KXTTaskResultObject, PF_FIELD(currentMentorix), PF_FIELD(allMentorixs))

PF_FIELDS(MXKSetMentorixRequest, KXTTaskRequest, PF_FIELD(mentorix))

PF_FIELDS(MXKFetchDeviceGroupsResultObject, KXTTaskResultObject, PF_FIELD(deviceGroupsByIdentifier))

PF_FIELDS(MXKFetchCourseAuxiliaryInfoResultObject, KXTTaskResultObject, PF_FIELD(auxiliaryInfo))

namespace {
const PFAllowedClasses& numbersOnly() {
  static const PFAllowedClasses classes{PFNumberClassName};
  return classes;
}
}  // namespace

// The display mode is a PFValue, whose type does not say what it holds, so its allowed classes are
// narrowed to numbers here; the other two fields have specific types.
PF_FIELDS(MXKUpdateCourseAuxiliaryInfoRequest, KXTTaskRequest, PF_FIELD(courseIdentifier),
          PF_FIELD(classMemberCollectionViewZoomState), PF_FIELD(classMemberDisplayMode).allowing(numbersOnly))
