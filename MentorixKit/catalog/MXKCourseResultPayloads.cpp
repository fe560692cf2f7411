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

using namespace MXKPayloadCoding;

MXKFetchCoursesResultObject::MXKFetchCoursesResultObject(PFCoder& coder) : KXTTaskResultObject(coder) {
  coursesByIdentifier_ = decodeObjectKeyedDictionary<FWFControlGroupIdentifier, MXKCourse>(coder, "coursesByIdentifier");
  supportsClassCreation_ = decodeBool(coder, "supportsClassCreation");
  shouldRequireLocationForCourses_ = decodeBool(coder, "requireLocationForCourses");
  hasCourseSubtitles_ = decodeBool(coder, "courseSubtitles");
  isVSM_ = decodeBool(coder, "VSM");
  organizationName_ = coder.decodeStringForKey("organizationName");
}

void MXKFetchCoursesResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  encodeObjectKeyedDictionary(coder, coursesByIdentifier_, "coursesByIdentifier");
  MXKPayloadCoding::encodeBool(coder, supportsClassCreation_, "supportsClassCreation");
  MXKPayloadCoding::encodeBool(coder, shouldRequireLocationForCourses_, "requireLocationForCourses");
  MXKPayloadCoding::encodeBool(coder, hasCourseSubtitles_, "courseSubtitles");
  MXKPayloadCoding::encodeBool(coder, isVSM_, "VSM");
  encodeString(coder, organizationName_, "organizationName");
}

std::optional<std::vector<std::shared_ptr<MXKCourse>>> MXKFetchCoursesResultObject::courses() const {
  if (!coursesByIdentifier_) return std::nullopt;
  std::vector<std::shared_ptr<MXKCourse>> courses;
  courses.reserve(coursesByIdentifier_->size());
  for (const auto& [identifier, course] : *coursesByIdentifier_) courses.push_back(course);
  return courses;
}

MXKFetchCourseExpirationsResultObject::MXKFetchCourseExpirationsResultObject(PFCoder& coder)
    : KXTTaskResultObject(coder) {
  courseExpirationsByCourseIdentifier_ = decodeObjectKeyedDictionary<FWFControlGroupIdentifier, MXKCourseExpiration>(
      coder, "courseExpirationsByCourseIdentifier");
}

void MXKFetchCourseExpirationsResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  encodeObjectKeyedDictionary(coder, courseExpirationsByCourseIdentifier_, "courseExpirationsByCourseIdentifier");
}

MXKCreateCourseResultObject::MXKCreateCourseResultObject(PFCoder& coder) : KXTTaskResultObject(coder) {
  course_ = coder.decodeObjectOfClass<MXKCourse>("course");
}

void MXKCreateCourseResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  coder.encodeObject(course_, "course");
}

MXKFetchMentorixsResultObject::MXKFetchMentorixsResultObject(PFCoder& coder) : KXTTaskResultObject(coder) {
  currentMentorix_ = coder.decodeObjectOfClass<MXKStudent>("currentMentorix");
  allMentorixs_ = decodeObjectArray<MXKStudent>(coder, "allMentorixs");
}

void MXKFetchMentorixsResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  coder.encodeObject(currentMentorix_, "currentMentorix");
  encodeObjectArray(coder, allMentorixs_, "allMentorixs");
}

MXKSetMentorixRequest::MXKSetMentorixRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  mentorix_ = coder.decodeObjectOfClass<MXKStudent>("mentorix");
}

void MXKSetMentorixRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(mentorix_, "mentorix");
}

MXKFetchDeviceGroupsResultObject::MXKFetchDeviceGroupsResultObject(PFCoder& coder) : KXTTaskResultObject(coder) {
  deviceGroupsByIdentifier_ = decodeStringKeyedDictionary<MXKDeviceGroup>(coder, "deviceGroupsByIdentifier");
}

void MXKFetchDeviceGroupsResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  encodeStringKeyedDictionary(coder, deviceGroupsByIdentifier_, "deviceGroupsByIdentifier");
}

MXKFetchCourseAuxiliaryInfoResultObject::MXKFetchCourseAuxiliaryInfoResultObject(PFCoder& coder)
    : KXTTaskResultObject(coder) {
  auxiliaryInfo_ = coder.decodeObjectOfClass<MXKCourseAuxiliaryInfo>("auxiliaryInfo");
}

void MXKFetchCourseAuxiliaryInfoResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  coder.encodeObject(auxiliaryInfo_, "auxiliaryInfo");
}

MXKUpdateCourseAuxiliaryInfoRequest::MXKUpdateCourseAuxiliaryInfoRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseIdentifier_ = coder.decodeObjectOfClass<FWFControlGroupIdentifier>("courseIdentifier");
  classMemberCollectionViewZoomState_ =
      coder.decodeObjectOfClass<MXKZoomableCollectionViewState>("classMemberCollectionViewZoomState");
  classMemberDisplayMode_ = coder.decodeNumberForKey("classMemberDisplayMode");
}

void MXKUpdateCourseAuxiliaryInfoRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
  coder.encodeObject(classMemberCollectionViewZoomState_, "classMemberCollectionViewZoomState");
  coder.encodeValue(classMemberDisplayMode_, "classMemberDisplayMode");
}
