/*
 * Registers the last-login request and lists vorelIDs as the field that is coded and shown in its
 * description.
 */
#include "platform/lessonarykit/requests/LSKFetchLastLoginDateRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKFetchLastLoginDateRequest, KXTTaskRequest);

PF_FIELDS(LSKFetchLastLoginDateRequest, KXTTaskRequest, PF_FIELD(vorelIDs))

std::string LSKFetchLastLoginDateRequest::description() const { return PFFieldsDescription(*this); }
