/*
 * Codes a request made of a course identifier and two integers, with the constructor reading the
 * keys that encodeWithCoder writes.
 */
#include "platform/lessonarykit/LSKSetCourseMascotAndColorRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKSetCourseMascotAndColorRequest, KXTTaskRequest);

// The identifier is decoded by class, so the entry is expected to hold an
// FWFControlGroupIdentifier. The two integers are stored as decoded, with no range check here.
LSKSetCourseMascotAndColorRequest::LSKSetCourseMascotAndColorRequest(PFCoder& coder)
    : KXTTaskRequest(coder),
      courseIdentifier_(coder.decodeObjectOfClass<FWFControlGroupIdentifier>("courseIdentifier")),
      mascotType_(lsk_coding::decodeInteger(coder, "mascotType")),
      colorType_(lsk_coding::decodeInteger(coder, "colorType")) {}

void LSKSetCourseMascotAndColorRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
  lsk_coding::encodeInteger(coder, mascotType_, "mascotType");
  lsk_coding::encodeInteger(coder, colorType_, "colorType");
}
