/*
 * Codes a picture together with the course and user it belongs to, each under a key shared by the
 * constructor and encodeWithCoder.
 */
#include "platform/lessonarykit/LSKSetUserImageRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKSetUserImageRequest, KXTTaskRequest);

// The picture is taken as plain data. Nothing here checks that the bytes form an image or limits
// their size.
LSKSetUserImageRequest::LSKSetUserImageRequest(PFCoder& coder)
    : KXTTaskRequest(coder),
      courseIdentifier_(coder.decodeObjectOfClass<FWFControlGroupIdentifier>("courseIdentifier")),
      userIdentifier_(coder.decodeStringForKey("userIdentifier")),
      userImageData_(coder.decodeDataForKey("userImageData")) {}

void LSKSetUserImageRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
  lsk_coding::encodeString(coder, userIdentifier_, "userIdentifier");
  lsk_coding::encodeData(coder, userImageData_, "userImageData");
}
