/*
 * Registers the result and lists its one field, the map that coding and description() both work
 * from.
 */
#include "platform/lessonarykit/requests/LSKFetchApplicationsResultObject.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKFetchApplicationsResultObject, KXTTaskResultObject);

PF_FIELDS(LSKFetchApplicationsResultObject, KXTTaskResultObject, PF_FIELD(applicationsByIdentifier))

std::string LSKFetchApplicationsResultObject::description() const { return PFFieldsDescription(*this); }
