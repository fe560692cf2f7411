#include "platform/lessonarykit/requests/LSKDevicePropertyNotificationSubscriptionRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKDevicePropertyNotificationSubscriptionRequest, KXTTaskRequest);

PF_FIELDS(LSKDevicePropertyNotificationSubscriptionRequest, KXTTaskRequest, PF_FIELD(propertyKeys))

std::string LSKDevicePropertyNotificationSubscriptionRequest::description() const { return PFFieldsDescription(*this); }
