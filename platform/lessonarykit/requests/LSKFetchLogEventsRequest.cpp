/*
 * Registers the log-events request and lists its cursor date and session token as the fields to
 * code and describe.
 */
#include "platform/lessonarykit/requests/LSKFetchLogEventsRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKFetchLogEventsRequest, KXTTaskRequest);

PF_FIELDS(LSKFetchLogEventsRequest, KXTTaskRequest, PF_FIELD(cursorDate), PF_FIELD(sessionToken))

std::string LSKFetchLogEventsRequest::description() const { return PFFieldsDescription(*this); }
