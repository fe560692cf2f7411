#include "MentorixKit/catalog/MXKInjectBloatedStudentRequest.h"

#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/protocol/MXKPayloadCoding.h"

PF_REGISTER_CLASS(MXKInjectBloatedStudentRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKInjectBloatedStudentResultObject, KXTTaskResultObject);

using namespace MXKPayloadCoding;

MXKInjectBloatedStudentRequest::MXKInjectBloatedStudentRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseIdentifier_ = coder.decodeObjectOfClass<FWFControlGroupIdentifier>("courseIdentifier");
  options_ = decodeUInt64(coder, "options");
  prefixCount_ = decodeUInt64(coder, "prefixCount");
}

void MXKInjectBloatedStudentRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
  encodeUInt64(coder, options_, "options");
  encodeUInt64(coder, prefixCount_, "prefixCount");
}

MXKInjectBloatedStudentResultObject::MXKInjectBloatedStudentResultObject(PFCoder& coder)
    : KXTTaskResultObject(coder) {
  student_ = coder.decodeObjectOfClass<MXKStudent>("student");
  activeCertificateCommonName_ = coder.decodeStringForKey("activeCertificateCommonName");
  stagedCertificateCommonName_ = coder.decodeStringForKey("stagedCertificateCommonName");
}

void MXKInjectBloatedStudentResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  coder.encodeObject(student_, "student");
  encodeString(coder, activeCertificateCommonName_, "activeCertificateCommonName");
  encodeString(coder, stagedCertificateCommonName_, "stagedCertificateCommonName");
}
