/*
 * Archives a request whose payload is one label string, written after the base state and read back
 * under the same key.
 */
#include "platform/lessonarykit/LSKLockRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKLockRequest, KXTTaskRequest);

LSKLockRequest::LSKLockRequest(PFCoder& coder)
    : KXTTaskRequest(coder), lockedByLabel_(coder.decodeStringForKey("lockedByLabel")) {}

void LSKLockRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  lsk_coding::encodeString(coder, lockedByLabel_, "lockedByLabel");
}
