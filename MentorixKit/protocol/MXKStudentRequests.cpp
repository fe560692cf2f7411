#include "MentorixKit/protocol/MXKStudentRequests.h"

#include "MentorixKit/protocol/MXKPayloadCoding.h"

PF_REGISTER_CLASS(MXKFetchStudentsRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKAddStudentsToCourseRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKDeleteStudentsRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKAcceptRequestToUnenrollRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchStudentGroupsRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKCreateStudentGroupRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKCreateStudentGroupResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKSearchDirectoryRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKAdvanceDirectorySearchRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchVSMLocationsRequest, KXTTaskRequest);

using namespace MXKPayloadCoding;

namespace {
FWFControlGroupIdentifierRef decodeIdentifier(PFCoder& coder, std::string_view key) {
  return coder.decodeObjectOfClass<FWFControlGroupIdentifier>(key);
}
}  // namespace

MXKFetchStudentsRequest::MXKFetchStudentsRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseIdentifier_ = decodeIdentifier(coder, "courseIdentifier");
  studentIdentifiers_ = decodeStringArray(coder, "studentIdentifiers");
}

void MXKFetchStudentsRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  encodeStringArray(coder, studentIdentifiers_, "studentIdentifiers");
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
}

MXKAddStudentsToCourseRequest::MXKAddStudentsToCourseRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseIdentifier_ = decodeIdentifier(coder, "courseIdentifier");
  studentIdentifiers_ = decodeStringArray(coder, "studentIdentifiers");
}

void MXKAddStudentsToCourseRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
  encodeStringArray(coder, studentIdentifiers_, "studentIdentifiers");
}

MXKDeleteStudentsRequest::MXKDeleteStudentsRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  studentIdentifiers_ = decodeStringArray(coder, "studentIdentifiers");
  courseIdentifier_ = decodeIdentifier(coder, "courseIdentifier");
}

void MXKDeleteStudentsRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  encodeStringArray(coder, studentIdentifiers_, "studentIdentifiers");
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
}

MXKAcceptRequestToUnenrollRequest::MXKAcceptRequestToUnenrollRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseIdentifier_ = decodeIdentifier(coder, "courseIdentifier");
  studentIdentifier_ = coder.decodeStringForKey("studentIdentifier");
}

void MXKAcceptRequestToUnenrollRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
  encodeString(coder, studentIdentifier_, "studentIdentifier");
}

MXKFetchStudentGroupsRequest::MXKFetchStudentGroupsRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseIdentifier_ = decodeIdentifier(coder, "courseIdentifier");
  groupIdentifiers_ = decodeStringArray(coder, "groupIdentifiers");
}

void MXKFetchStudentGroupsRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
  encodeStringArray(coder, groupIdentifiers_, "groupIdentifiers");
}

MXKCreateStudentGroupRequest::MXKCreateStudentGroupRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseIdentifier_ = decodeIdentifier(coder, "courseIdentifier");
  groupName_ = coder.decodeStringForKey("groupName");
  studentIdentifiers_ = decodeStringArray(coder, "studentIdentifiers");
  displayRank_ = decodeOptionalInt64(coder, "displayRank");
}

void MXKCreateStudentGroupRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
  encodeString(coder, groupName_, "groupName");
  encodeStringArray(coder, studentIdentifiers_, "studentIdentifiers");
  encodeOptionalInt64(coder, displayRank_, "displayRank");
}

MXKCreateStudentGroupResultObject::MXKCreateStudentGroupResultObject(PFCoder& coder) : KXTTaskResultObject(coder) {
  groupIdentifier_ = coder.decodeStringForKey("groupIdentifier");
}

void MXKCreateStudentGroupResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  encodeString(coder, groupIdentifier_, "groupIdentifier");
}

MXKSearchDirectoryRequest::MXKSearchDirectoryRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseIdentifier_ = decodeIdentifier(coder, "courseIdentifier");
  searchString_ = coder.decodeStringForKey("searchString");
  searchingForMentorixs_ = decodeBool(coder, "searchingForMentorixs");
  givenNameSortedFirst_ = decodeBool(coder, "givenNameSortedFirst");
  pageSize_ = decodeInt64(coder, "pageSize");
}

void MXKSearchDirectoryRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
  encodeString(coder, searchString_, "searchString");
  encodeBool(coder, searchingForMentorixs_, "searchingForMentorixs");
  encodeBool(coder, givenNameSortedFirst_, "givenNameSortedFirst");
  encodeInt64(coder, pageSize_, "pageSize");
}

MXKAdvanceDirectorySearchRequest::MXKAdvanceDirectorySearchRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  searchSessionID_ = coder.decodeUUIDForKey("searchSessionID");
}

void MXKAdvanceDirectorySearchRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  encodeUUID(coder, searchSessionID_, "searchSessionID");
}
