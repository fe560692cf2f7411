/*
 * Registers the request and lists its one field, which coding and description() both work from.
 */
#include "platform/lessonarykit/requests/LSKFetchApplicationsRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKFetchApplicationsRequest, KXTTaskRequest);

PF_FIELDS(LSKFetchApplicationsRequest, KXTTaskRequest, PF_FIELD(bundleIdentifiers))

std::string LSKFetchApplicationsRequest::description() const { return PFFieldsDescription(*this); }
