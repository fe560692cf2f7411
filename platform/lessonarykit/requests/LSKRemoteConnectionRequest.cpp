/*
 * Registers the remote connection request and lists notificationDuration, a number of seconds, as
 * its one coded field.
 */
#include "platform/lessonarykit/requests/LSKRemoteConnectionRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKRemoteConnectionRequest, KXTTaskRequest);

PF_FIELDS(LSKRemoteConnectionRequest, KXTTaskRequest, PF_FIELD(notificationDuration))

std::string LSKRemoteConnectionRequest::description() const { return PFFieldsDescription(*this); }
