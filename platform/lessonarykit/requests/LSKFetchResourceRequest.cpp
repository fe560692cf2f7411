/*
 * Registers the resource request and lists resourceURL as the field that is coded and shown in its
 * description.
 */
#include "platform/lessonarykit/requests/LSKFetchResourceRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKFetchResourceRequest, KXTTaskRequest);

PF_FIELDS(LSKFetchResourceRequest, KXTTaskRequest, PF_FIELD(resourceURL))

std::string LSKFetchResourceRequest::description() const { return PFFieldsDescription(*this); }
