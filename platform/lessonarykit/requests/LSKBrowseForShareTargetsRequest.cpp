/*
 * Registers the request and passes decoding and encoding straight to KXTTaskRequest, since the
 * class has no members of its own to read or write.
 */
#include "platform/lessonarykit/requests/LSKBrowseForShareTargetsRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/requests/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKBrowseForShareTargetsRequest, KXTTaskRequest);

LSKBrowseForShareTargetsRequest::LSKBrowseForShareTargetsRequest(PFCoder& coder) : KXTTaskRequest(coder) {}

void LSKBrowseForShareTargetsRequest::encodeWithCoder(PFCoder& coder) const { KXTTaskRequest::encodeWithCoder(coder); }
