/*
 * Archives a request whose payload is one optional URL, after the base request's state.
 */
#include "platform/lessonarykit/LSKFetchResourceRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKFetchResourceRequest, KXTTaskRequest);

LSKFetchResourceRequest::LSKFetchResourceRequest(PFCoder& coder)
    : KXTTaskRequest(coder), resourceURL_(coder.decodeURLForKey("resourceURL")) {}

void LSKFetchResourceRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  // Without a URL the key is left out, as there is no value to dereference.
  if (resourceURL_) coder.encodeValue(*resourceURL_, "resourceURL");
}
