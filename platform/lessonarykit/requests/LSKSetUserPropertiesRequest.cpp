/*
 * Registers the user properties request and lists its four coded fields: the course, the user, the
 * name and the picture.
 */
#include "platform/lessonarykit/requests/LSKSetUserPropertiesRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKSetUserPropertiesRequest, KXTTaskRequest);

PF_FIELDS(LSKSetUserPropertiesRequest, KXTTaskRequest, PF_FIELD(courseIdentifier), PF_FIELD(userIdentifier),
          PF_FIELD(displayName), PF_FIELD(imageData))

std::string LSKSetUserPropertiesRequest::description() const { return PFFieldsDescription(*this); }
