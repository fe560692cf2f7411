/*
 * Passes a request with no payload of its own through a coder: decoding and encoding both go
 * straight to the base class and add no keys.
 */
#include "platform/lessonarykit/LSKFetchStagedAdHocIdentityCertificateRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKFetchStagedAdHocIdentityCertificateRequest, KXTTaskRequest);

LSKFetchStagedAdHocIdentityCertificateRequest::LSKFetchStagedAdHocIdentityCertificateRequest(PFCoder& coder)
    : KXTTaskRequest(coder) {}

void LSKFetchStagedAdHocIdentityCertificateRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
}
