/*
 * Lets the request pass through a coder: the constructor reads the duration under the same key
 * that encodeWithCoder writes.
 */
#include "platform/lessonarykit/LSKRemoteConnectionRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKRemoteConnectionRequest, KXTTaskRequest);

LSKRemoteConnectionRequest::LSKRemoteConnectionRequest(PFCoder& coder)
    : KXTTaskRequest(coder), notificationDuration_(lsk_coding::decodeReal(coder, "notificationDuration")) {}

void LSKRemoteConnectionRequest::encodeWithCoder(PFCoder& coder) const {
  // Whatever the base class encodes goes in first; without this call the base constructor would
  // not find it on decoding.
  KXTTaskRequest::encodeWithCoder(coder);
  lsk_coding::encodeReal(coder, notificationDuration_, "notificationDuration");
}
