/*
 * Archives a request that names a user by string and a course by an identifier object.
 */
#include "platform/lessonarykit/LSKFetchUserImageRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKFetchUserImageRequest, KXTTaskRequest);

LSKFetchUserImageRequest::LSKFetchUserImageRequest(PFCoder& coder)
    : KXTTaskRequest(coder),
      courseIdentifier_(coder.decodeObjectOfClass<FWFControlGroupIdentifier>("courseIdentifier")),
      userIdentifier_(coder.decodeStringForKey("userIdentifier")) {}

void LSKFetchUserImageRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  // The course is a nested object, so it goes through encodeObject and is decoded by naming its
  // expected class.
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
  lsk_coding::encodeString(coder, userIdentifier_, "userIdentifier");
}
