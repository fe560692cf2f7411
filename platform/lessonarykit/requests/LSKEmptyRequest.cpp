/*
 * Registers the request and encodes just what KXTTaskRequest itself writes.
 */
#include "platform/lessonarykit/requests/LSKEmptyRequest.h"

#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(LSKEmptyRequest, KXTTaskRequest);

void LSKEmptyRequest::encodeWithCoder(PFCoder& coder) const { KXTTaskRequest::encodeWithCoder(coder); }
