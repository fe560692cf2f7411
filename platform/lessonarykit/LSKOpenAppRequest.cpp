#include "platform/lessonarykit/LSKOpenAppRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKOpenAppRequest, KXTTaskRequest);

LSKOpenAppRequest::LSKOpenAppRequest(PFCoder& coder)
    : KXTTaskRequest(coder), bundleIdentifier_(coder.decodeStringForKey("bundleIdentifier")) {}

void LSKOpenAppRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  lsk_coding::encodeString(coder, bundleIdentifier_, "bundleIdentifier");
}
