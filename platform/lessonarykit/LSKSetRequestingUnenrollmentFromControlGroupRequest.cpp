/*
 * Codes a control group identifier together with a flag, so one request class can carry either
 * value of the flag for a group.
 */
#include "platform/lessonarykit/LSKSetRequestingUnenrollmentFromControlGroupRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKSetRequestingUnenrollmentFromControlGroupRequest, KXTTaskRequest);

// The base is built from the coder first, then the group by its class and the flag by its key.
LSKSetRequestingUnenrollmentFromControlGroupRequest::LSKSetRequestingUnenrollmentFromControlGroupRequest(PFCoder& coder)
    : KXTTaskRequest(coder),
      groupIdentifier_(coder.decodeObjectOfClass<FWFControlGroupIdentifier>("groupIdentifier")),
      requestingUnenroll_(lsk_coding::decodeFlag(coder, "requestingUnenroll")) {}

void LSKSetRequestingUnenrollmentFromControlGroupRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(groupIdentifier_, "groupIdentifier");
  // There is no condition around this call: false is passed to the encoder just as true is.
  lsk_coding::encodeFlag(coder, requestingUnenroll_, "requestingUnenroll");
}
