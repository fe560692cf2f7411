/*
 * Registers the staged-certificate request and encodes it with the base's state alone, as it adds
 * no fields.
 */
#include "platform/lessonarykit/requests/LSKFetchStagedAdHocIdentityCertificateRequest.h"

#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(LSKFetchStagedAdHocIdentityCertificateRequest, KXTTaskRequest);

void LSKFetchStagedAdHocIdentityCertificateRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
}
