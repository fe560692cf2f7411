#include "MentorixKit/protocol/MXKCourseRequests.h"

#include "MentorixKit/protocol/MXKPayloadCoding.h"

PF_REGISTER_CLASS(MXKFetchCoursesRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKCreateCourseRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKUpdateCourseRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKDeleteCourseRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchMentorixsRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchActiveControlGroupIdentifierRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchActiveControlGroupIdentifierResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKSetActiveControlGroupRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchCourseExpirationsRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchCourseAuxiliaryInfoRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchDeviceGroupsRequest, KXTTaskRequest);

using namespace MXKPayloadCoding;

namespace {
FWFControlGroupIdentifierRef decodeIdentifier(PFCoder& coder, std::string_view key) {
  return coder.decodeObjectOfClass<FWFControlGroupIdentifier>(key);
}
}  // namespace

MXKFetchCoursesRequest::MXKFetchCoursesRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseIdentifiers_ = decodeObjectArray<FWFControlGroupIdentifier>(coder, "courseIdentifiers");
}

void MXKFetchCoursesRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  encodeObjectArray(coder, courseIdentifiers_, "courseIdentifiers");
}

MXKCreateCourseRequest::MXKCreateCourseRequest(std::optional<std::string> name, std::optional<std::string> subtitle,
                                               std::optional<std::string> description,
                                               std::optional<std::string> backgroundName,
                                               std::optional<std::string> mascotImageName,
                                               MXKStringList mentorixIdentifiers, MXKStringList studentIdentifiers,
                                               std::optional<std::string> locationIdentifier)
    : courseName_(std::move(name)),
      courseSubtitle_(std::move(subtitle)),
      courseDescription_(std::move(description)),
      courseBackgroundName_(std::move(backgroundName)),
      courseMascotImageName_(std::move(mascotImageName)),
      mentorixIdentifiers_(std::move(mentorixIdentifiers)),
      studentIdentifiers_(std::move(studentIdentifiers)),
      locationIdentifier_(std::move(locationIdentifier)) {}

MXKCreateCourseRequest::MXKCreateCourseRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseName_ = coder.decodeStringForKey("courseName");
  courseSubtitle_ = coder.decodeStringForKey("courseSubtitle");
  courseDescription_ = coder.decodeStringForKey("courseDescription");
  courseBackgroundName_ = coder.decodeStringForKey("courseBackgroundName");
  courseMascotImageName_ = coder.decodeStringForKey("courseMascotImageName");
  mentorixIdentifiers_ = decodeStringArray(coder, "mentorixIdentifiers");
  studentIdentifiers_ = decodeStringArray(coder, "studentIdentifiers");
  locationIdentifier_ = coder.decodeStringForKey("locationIdentifier");
}

void MXKCreateCourseRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  encodeString(coder, courseName_, "courseName");
  encodeString(coder, courseSubtitle_, "courseSubtitle");
  encodeString(coder, courseDescription_, "courseDescription");
  encodeString(coder, courseBackgroundName_, "courseBackgroundName");
  encodeString(coder, courseMascotImageName_, "courseMascotImageName");
  encodeStringArray(coder, mentorixIdentifiers_, "mentorixIdentifiers");
  encodeStringArray(coder, studentIdentifiers_, "studentIdentifiers");
  encodeString(coder, locationIdentifier_, "locationIdentifier");
}

MXKUpdateCourseRequest::MXKUpdateCourseRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseIdentifier_ = decodeIdentifier(coder, "courseIdentifier");
  courseName_ = coder.decodeStringForKey("courseName");
  courseSubtitle_ = coder.decodeStringForKey("courseSubtitle");
  courseDescription_ = coder.decodeStringForKey("courseDescription");
  courseBackgroundName_ = coder.decodeStringForKey("courseBackgroundName");
  courseMascotImageName_ = coder.decodeStringForKey("courseMascotImageName");
  mentorixIdentifiers_ = decodeStringArray(coder, "mentorixIdentifiers");
}

void MXKUpdateCourseRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
  encodeString(coder, courseName_, "courseName");
  encodeString(coder, courseSubtitle_, "courseSubtitle");
  encodeString(coder, courseDescription_, "courseDescription");
  encodeString(coder, courseBackgroundName_, "courseBackgroundName");
  encodeString(coder, courseMascotImageName_, "courseMascotImageName");
  encodeStringArray(coder, mentorixIdentifiers_, "mentorixIdentifiers");
}

MXKDeleteCourseRequest::MXKDeleteCourseRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseIdentifier_ = decodeIdentifier(coder, "courseIdentifier");
}

void MXKDeleteCourseRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
}

MXKFetchMentorixsRequest::MXKFetchMentorixsRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseIdentifier_ = decodeIdentifier(coder, "courseIdentifier");
}

void MXKFetchMentorixsRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
}

MXKFetchActiveControlGroupIdentifierResultObject::MXKFetchActiveControlGroupIdentifierResultObject(PFCoder& coder)
    : KXTTaskResultObject(coder) {
  groupIdentifier_ = decodeIdentifier(coder, "groupIdentifier");
}

void MXKFetchActiveControlGroupIdentifierResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  coder.encodeObject(groupIdentifier_, "groupIdentifier");
}

MXKSetActiveControlGroupRequest::MXKSetActiveControlGroupRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  groupIdentifier_ = decodeIdentifier(coder, "groupIdentifier");
}

void MXKSetActiveControlGroupRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(groupIdentifier_, "groupIdentifier");
}

MXKFetchCourseExpirationsRequest::MXKFetchCourseExpirationsRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseIdentifiers_ = decodeObjectSet<FWFControlGroupIdentifier>(coder, "courseIdentifiers");
}

void MXKFetchCourseExpirationsRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  encodeObjectSet(coder, courseIdentifiers_, "courseIdentifiers");
}

MXKFetchCourseAuxiliaryInfoRequest::MXKFetchCourseAuxiliaryInfoRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseIdentifier_ = decodeIdentifier(coder, "courseIdentifier");
}

void MXKFetchCourseAuxiliaryInfoRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
}

MXKFetchDeviceGroupsRequest::MXKFetchDeviceGroupsRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  deviceGroupIdentifiers_ = decodeStringArray(coder, "deviceGroupIdentifiers");
}

void MXKFetchDeviceGroupsRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  encodeStringArray(coder, deviceGroupIdentifiers_, "deviceGroupIdentifiers");
}
