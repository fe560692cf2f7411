/*
 * Carries a list of strings through a PFCoder after the base request's own state, under one key
 * that the constructor and encodeWithCoder must spell alike.
 */
#include "platform/lessonarykit/LSKFetchDevicePropertiesRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKFetchDevicePropertiesRequest, KXTTaskRequest);

LSKFetchDevicePropertiesRequest::LSKFetchDevicePropertiesRequest(PFCoder& coder)
    : KXTTaskRequest(coder), propertyKeys_(lsk_coding::decodeStrings(coder, "propertyKeys")) {}

void LSKFetchDevicePropertiesRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  lsk_coding::encodeList(coder, propertyKeys_, "propertyKeys");
}
