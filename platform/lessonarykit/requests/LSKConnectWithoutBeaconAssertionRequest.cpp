/*
 * Registers the request and holds its out-of-line encoder, which adds nothing to what
 * KXTTaskRequest writes.
 */
#include "platform/lessonarykit/requests/LSKConnectWithoutBeaconAssertionRequest.h"

#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(LSKConnectWithoutBeaconAssertionRequest, KXTTaskRequest);

void LSKConnectWithoutBeaconAssertionRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
}
