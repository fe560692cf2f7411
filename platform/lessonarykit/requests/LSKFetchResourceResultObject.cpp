/*
 * Registers the resource answer and lists resourceData as the field that is coded and shown in its
 * description.
 */
#include "platform/lessonarykit/requests/LSKFetchResourceResultObject.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKFetchResourceResultObject, KXTTaskResultObject);

PF_FIELDS(LSKFetchResourceResultObject, KXTTaskResultObject, PF_FIELD(resourceData))

std::string LSKFetchResourceResultObject::description() const { return PFFieldsDescription(*this); }
