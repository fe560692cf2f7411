/*
 * Codes a user's display name and picture data along with the course and user they apply to, using
 * the same four keys in both directions.
 */
#include "platform/lessonarykit/LSKSetUserPropertiesRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKSetUserPropertiesRequest, KXTTaskRequest);

// The fields are decoded independently and none is checked against another, so a request with a
// name and no picture can still be built.
LSKSetUserPropertiesRequest::LSKSetUserPropertiesRequest(PFCoder& coder)
    : KXTTaskRequest(coder),
      courseIdentifier_(coder.decodeObjectOfClass<FWFControlGroupIdentifier>("courseIdentifier")),
      userIdentifier_(coder.decodeStringForKey("userIdentifier")),
      displayName_(coder.decodeStringForKey("displayName")),
      imageData_(coder.decodeDataForKey("imageData")) {}

void LSKSetUserPropertiesRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
  lsk_coding::encodeString(coder, userIdentifier_, "userIdentifier");
  lsk_coding::encodeString(coder, displayName_, "displayName");
  lsk_coding::encodeData(coder, imageData_, "imageData");
}
