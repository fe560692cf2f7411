#include "MentorixKit/classsession/MXKFetchClassSessionActivityResultObject.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(MXKFetchClassSessionActivityResultObject, KXTTaskResultObject);

PF_FIELDS(MXKFetchClassSessionActivityResultObject, KXTTaskResultObject, PF_FIELD(classSessionActivity))

std::string MXKFetchClassSessionActivityResultObject::description() const { return PFFieldsDescription(*this); }
