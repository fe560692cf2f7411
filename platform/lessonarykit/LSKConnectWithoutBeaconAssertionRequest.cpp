/*
 * Codes a request whose class alone carries the meaning: nothing is written or read beyond what
 * KXTTaskRequest codes for itself.
 */
#include "platform/lessonarykit/LSKConnectWithoutBeaconAssertionRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKConnectWithoutBeaconAssertionRequest, KXTTaskRequest);

LSKConnectWithoutBeaconAssertionRequest::LSKConnectWithoutBeaconAssertionRequest(PFCoder& coder)
    : KXTTaskRequest(coder) {}

void LSKConnectWithoutBeaconAssertionRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
}
