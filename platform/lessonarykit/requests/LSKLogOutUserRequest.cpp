/*
 * Registers the log-out request, which adds no fields and encodes just what its base class
 * encodes.
 */
#include "platform/lessonarykit/requests/LSKLogOutUserRequest.h"

#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(LSKLogOutUserRequest, KXTTaskRequest);

void LSKLogOutUserRequest::encodeWithCoder(PFCoder& coder) const { KXTTaskRequest::encodeWithCoder(coder); }
