/*
 * Registers the user-image request and lists the course and user identifiers as the fields to code
 * and describe.
 */
#include "platform/lessonarykit/requests/LSKFetchUserImageRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKFetchUserImageRequest, KXTTaskRequest);

PF_FIELDS(LSKFetchUserImageRequest, KXTTaskRequest, PF_FIELD(courseIdentifier), PF_FIELD(userIdentifier))

std::string LSKFetchUserImageRequest::description() const { return PFFieldsDescription(*this); }
