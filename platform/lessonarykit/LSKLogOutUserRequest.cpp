/*
 * Registers the request class; its constructors are inline in the header.
 */
#include "platform/lessonarykit/LSKLogOutUserRequest.h"

#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(LSKLogOutUserRequest, KXTTaskRequest);
