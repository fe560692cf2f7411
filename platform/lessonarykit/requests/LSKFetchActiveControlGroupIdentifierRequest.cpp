/*
 * Registers the request and leaves decoding and encoding to KXTTaskRequest: the question carries
 * no data, and the answer comes in the result class named in the header.
 */
#include "platform/lessonarykit/requests/LSKFetchActiveControlGroupIdentifierRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/requests/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKFetchActiveControlGroupIdentifierRequest, KXTTaskRequest);

LSKFetchActiveControlGroupIdentifierRequest::LSKFetchActiveControlGroupIdentifierRequest(PFCoder& coder)
    : KXTTaskRequest(coder) {}

void LSKFetchActiveControlGroupIdentifierRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
}
