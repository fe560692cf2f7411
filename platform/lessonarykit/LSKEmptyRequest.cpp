/*
 * Codes a request without content of its own, leaving both reading and writing to KXTTaskRequest.
 */
#include "platform/lessonarykit/LSKEmptyRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKEmptyRequest, KXTTaskRequest);

LSKEmptyRequest::LSKEmptyRequest(PFCoder& coder) : KXTTaskRequest(coder) {}

void LSKEmptyRequest::encodeWithCoder(PFCoder& coder) const { KXTTaskRequest::encodeWithCoder(coder); }
