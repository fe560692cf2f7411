#include "platform/lessonarykit/LSKLogOutUserRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKLogOutUserRequest, KXTTaskRequest);

LSKLogOutUserRequest::LSKLogOutUserRequest(PFCoder& coder) : KXTTaskRequest(coder) {}

void LSKLogOutUserRequest::encodeWithCoder(PFCoder& coder) const { KXTTaskRequest::encodeWithCoder(coder); }
