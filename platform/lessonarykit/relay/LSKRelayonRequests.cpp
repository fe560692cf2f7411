/*
 * Makes the relay requests and the send result known to the coder by class name, and lists the
 * fields each one carries when it crosses a connection; the observe request adds none, so it
 * encodes as its base class does.
 */
#include "platform/lessonarykit/relay/LSKRelayonRequests.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKRelayonSendMessageRequest, KXTTaskRequest);
PF_REGISTER_CLASS(LSKRelayonSendMessageResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(LSKRelayonObserveMessagesRequest, KXTTaskRequest);

PF_FIELDS(LSKRelayonSendMessageRequest, KXTTaskRequest, PFOmitAbsent, PF_FIELD(message), PF_FIELD(sourceAddress),
          PF_FIELD(destinationAddress), PF_FIELD(expectsReply), PF_FIELD(replyIdentifier))
PF_FIELDS(LSKRelayonSendMessageResultObject, KXTTaskResultObject, PFOmitAbsent, PF_FIELD(reply))
void LSKRelayonObserveMessagesRequest::encodeWithCoder(PFCoder& coder) const { KXTTaskRequest::encodeWithCoder(coder); }
