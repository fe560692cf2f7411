/*
 * Codes one string, the bundle identifier of the app, in addition to the base request.
 */
#include "platform/lessonarykit/LSKStartAppLockRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKStartAppLockRequest, KXTTaskRequest);

LSKStartAppLockRequest::LSKStartAppLockRequest(PFCoder& coder)
    : KXTTaskRequest(coder), bundleIdentifier_(coder.decodeStringForKey("bundleIdentifier")) {}

void LSKStartAppLockRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  // Uses the key the constructor decodes; if the two differ, the request arrives without its app.
  lsk_coding::encodeString(coder, bundleIdentifier_, "bundleIdentifier");
}
