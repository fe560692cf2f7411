#include "platform/lessonarykit/LSKUnlockRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKUnlockRequest, KXTTaskRequest);

LSKUnlockRequest::LSKUnlockRequest(PFCoder& coder) : KXTTaskRequest(coder) {}

void LSKUnlockRequest::encodeWithCoder(PFCoder& coder) const { KXTTaskRequest::encodeWithCoder(coder); }
