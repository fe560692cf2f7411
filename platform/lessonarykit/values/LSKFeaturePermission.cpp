/*
 * Names permission as the class's one field and builds the description from the fields.
 */
#include "platform/lessonarykit/values/LSKFeaturePermission.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKFeaturePermission, PFObject);

PF_ROOT_FIELDS(LSKFeaturePermission, PF_FIELD(permission))

std::string LSKFeaturePermission::description() const { return PFFieldsDescription(*this); }
