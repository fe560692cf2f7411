/*
 * Registers the request with its base class; it has no fields to code.
 */
#include "platform/lessonarykit/LSKUnlockRequest.h"

#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(LSKUnlockRequest, KXTTaskRequest);
