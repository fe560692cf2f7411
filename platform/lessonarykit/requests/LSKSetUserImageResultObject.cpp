/*
 * Registers the answer to a user image request and lists imageIdentifier as its one coded field.
 */
#include "platform/lessonarykit/requests/LSKSetUserImageResultObject.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKSetUserImageResultObject, KXTTaskResultObject);

PF_FIELDS(LSKSetUserImageResultObject, KXTTaskResultObject, PF_FIELD(imageIdentifier))

std::string LSKSetUserImageResultObject::description() const { return PFFieldsDescription(*this); }
