/*
 * Registers the device-properties request and lists propertyKeys as the field that is coded and
 * shown in its description.
 */
#include "platform/lessonarykit/requests/LSKFetchDevicePropertiesRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKFetchDevicePropertiesRequest, KXTTaskRequest);

PF_FIELDS(LSKFetchDevicePropertiesRequest, KXTTaskRequest, PF_FIELD(propertyKeys))

std::string LSKFetchDevicePropertiesRequest::description() const { return PFFieldsDescription(*this); }
