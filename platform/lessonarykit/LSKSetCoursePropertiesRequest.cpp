/*
 * Codes a course identifier, a name and a list of certificates on top of the base request, using
 * matching keys in both directions.
 */
#include "platform/lessonarykit/LSKSetCoursePropertiesRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKSetCoursePropertiesRequest, KXTTaskRequest);

LSKSetCoursePropertiesRequest::LSKSetCoursePropertiesRequest(PFCoder& coder)
    : KXTTaskRequest(coder),
      courseIdentifier_(coder.decodeObjectOfClass<FWFControlGroupIdentifier>("courseIdentifier")),
      courseName_(coder.decodeStringForKey("courseName")),
      anchorCertificates_(lsk_coding::decodeDatas(coder, "anchorCertificates")) {}

void LSKSetCoursePropertiesRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
  lsk_coding::encodeString(coder, courseName_, "courseName");
  // The constructor reads this entry with decodeDatas, so the list's elements must remain data
  // items for the round trip to work.
  lsk_coding::encodeList(coder, anchorCertificates_, "anchorCertificates");
}
