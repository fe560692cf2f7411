/*
 * Registers the invitation request and lists invitation as the field that is coded and shown in
 * its description.
 */
#include "platform/lessonarykit/requests/LSKInviteToCourseRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKInviteToCourseRequest, KXTTaskRequest);

PF_FIELDS(LSKInviteToCourseRequest, KXTTaskRequest, PF_FIELD(invitation))

std::string LSKInviteToCourseRequest::description() const { return PFFieldsDescription(*this); }
