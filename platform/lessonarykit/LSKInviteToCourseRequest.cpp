/*
 * Archives a request that wraps one nested invitation object, which is decoded by naming its
 * expected class and encoded after the base request's state.
 */
#include "platform/lessonarykit/LSKInviteToCourseRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKInviteToCourseRequest, KXTTaskRequest);

LSKInviteToCourseRequest::LSKInviteToCourseRequest(PFCoder& coder)
    : KXTTaskRequest(coder), invitation_(coder.decodeObjectOfClass<LSKCourseInvitation>("invitation")) {}

void LSKInviteToCourseRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(invitation_, "invitation");
}
