/*
 * Registers the unlock request, which adds no fields to what its base class encodes.
 */
#include "platform/lessonarykit/requests/LSKUnlockRequest.h"

#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(LSKUnlockRequest, KXTTaskRequest);

void LSKUnlockRequest::encodeWithCoder(PFCoder& coder) const { KXTTaskRequest::encodeWithCoder(coder); }
