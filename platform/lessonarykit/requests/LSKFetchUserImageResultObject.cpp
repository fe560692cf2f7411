/*
 * Registers the user-image answer and lists the picture data and its identifier as the fields to
 * code and describe.
 */
#include "platform/lessonarykit/requests/LSKFetchUserImageResultObject.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKFetchUserImageResultObject, KXTTaskResultObject);

PF_FIELDS(LSKFetchUserImageResultObject, KXTTaskResultObject, PF_FIELD(userImageData), PF_FIELD(imageIdentifier))

std::string LSKFetchUserImageResultObject::description() const { return PFFieldsDescription(*this); }
