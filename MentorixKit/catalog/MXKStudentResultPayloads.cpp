#include "MentorixKit/catalog/MXKStudentResultPayloads.h"

#include "MentorixKit/catalog/MXKLocation.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/protocol/MXKPayloadCoding.h"

PF_REGISTER_CLASS(MXKFetchStudentsResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKFetchStudentGroupsResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKUpdateStudentGroupRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKDeleteStudentGroupRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKDenyRequestToUnenrollRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKLookupStudentsRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKLookupStudentsResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKFetchVSMLocationsResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKAdvanceDirectorySearchResultObject, KXTTaskResultObject);

using namespace MXKPayloadCoding;

MXKFetchStudentsResultObject::MXKFetchStudentsResultObject(PFCoder& coder) : KXTTaskResultObject(coder) {
  studentsByIdentifier_ = decodeStringKeyedDictionary<MXKStudent>(coder, "studentsByIdentifier");
}

void MXKFetchStudentsResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  encodeStringKeyedDictionary(coder, studentsByIdentifier_, "studentsByIdentifier");
}

MXKFetchStudentGroupsResultObject::MXKFetchStudentGroupsResultObject(PFCoder& coder) : KXTTaskResultObject(coder) {
  groupsByIdentifier_ = decodeStringKeyedDictionary<MXKTeacherCreatedGroup>(coder, "groupsByIdentifier");
}

void MXKFetchStudentGroupsResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  encodeStringKeyedDictionary(coder, groupsByIdentifier_, "groupsByIdentifier");
}

MXKUpdateStudentGroupRequest::MXKUpdateStudentGroupRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  group_ = coder.decodeObjectOfClass<MXKTeacherCreatedGroup>("group");
}

void MXKUpdateStudentGroupRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(group_, "group");
}

MXKDeleteStudentGroupRequest::MXKDeleteStudentGroupRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  group_ = coder.decodeObjectOfClass<MXKTeacherCreatedGroup>("group");
}

void MXKDeleteStudentGroupRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(group_, "group");
}

// The base's own fields are written too: the decoder lets the base read them.
MXKDenyRequestToUnenrollRequest::MXKDenyRequestToUnenrollRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseIdentifier_ = coder.decodeObjectOfClass<FWFControlGroupIdentifier>("courseIdentifier");
  studentIdentifier_ = coder.decodeStringForKey("studentIdentifier");
}

void MXKDenyRequestToUnenrollRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
  encodeString(coder, studentIdentifier_, "studentIdentifier");
}

MXKLookupStudentsRequest::MXKLookupStudentsRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  studentIdentifiers_ = decodeStringArray(coder, "studentIdentifiers");
}

void MXKLookupStudentsRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  encodeStringArray(coder, studentIdentifiers_, "studentIdentifiers");
}

MXKLookupStudentsResultObject::MXKLookupStudentsResultObject(PFCoder& coder) : KXTTaskResultObject(coder) {
  studentsByIdentifier_ = decodeStringKeyedDictionary<MXKStudent>(coder, "studentsByIdentifier");
}

void MXKLookupStudentsResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  encodeStringKeyedDictionary(coder, studentsByIdentifier_, "studentsByIdentifier");
}

MXKFetchVSMLocationsResultObject::MXKFetchVSMLocationsResultObject(PFCoder& coder) : KXTTaskResultObject(coder) {
  locations_ = decodeObjectArray<MXKLocation>(coder, "locations");
}

void MXKFetchVSMLocationsResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  encodeObjectArray(coder, locations_, "locations");
}

MXKAdvanceDirectorySearchResultObject::MXKAdvanceDirectorySearchResultObject(PFCoder& coder)
    : KXTTaskResultObject(coder) {
  students_ = decodeObjectArray<MXKStudent>(coder, "students");
}

void MXKAdvanceDirectorySearchResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  encodeObjectArray(coder, students_, "students");
}
