/*
 * Registers the user image request and lists its three coded fields: the course, the user and the
 * picture data.
 */
#include "platform/lessonarykit/requests/LSKSetUserImageRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKSetUserImageRequest, KXTTaskRequest);

PF_FIELDS(LSKSetUserImageRequest, KXTTaskRequest, PF_FIELD(courseIdentifier), PF_FIELD(userIdentifier),
          PF_FIELD(userImageData))

std::string LSKSetUserImageRequest::description() const { return PFFieldsDescription(*this); }
