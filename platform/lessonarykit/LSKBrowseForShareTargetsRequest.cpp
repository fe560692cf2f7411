/*
 * Codes a request that has no fields of its own: both directions hand the coder straight to
 * KXTTaskRequest.
 */
#include "platform/lessonarykit/LSKBrowseForShareTargetsRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKBrowseForShareTargetsRequest, KXTTaskRequest);

LSKBrowseForShareTargetsRequest::LSKBrowseForShareTargetsRequest(PFCoder& coder) : KXTTaskRequest(coder) {}

void LSKBrowseForShareTargetsRequest::encodeWithCoder(PFCoder& coder) const { KXTTaskRequest::encodeWithCoder(coder); }
