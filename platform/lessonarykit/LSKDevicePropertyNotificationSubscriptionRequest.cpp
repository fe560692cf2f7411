/*
 * Codes a subscription request whose one field is a list of property key strings. The list is
 * written after the base class's part and read back under the same key, so both uses of
 * "propertyKeys" have to change together.
 */
#include "platform/lessonarykit/LSKDevicePropertyNotificationSubscriptionRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKDevicePropertyNotificationSubscriptionRequest, KXTTaskRequest);

LSKDevicePropertyNotificationSubscriptionRequest::LSKDevicePropertyNotificationSubscriptionRequest(PFCoder& coder)
    : KXTTaskRequest(coder), propertyKeys_(lsk_coding::decodeStrings(coder, "propertyKeys")) {}

void LSKDevicePropertyNotificationSubscriptionRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  lsk_coding::encodeList(coder, propertyKeys_, "propertyKeys");
}
