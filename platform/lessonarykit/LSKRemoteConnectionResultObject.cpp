/*
 * Archives a task result that adds one integer to its base class, written and read under the key
 * "response".
 */
#include "platform/lessonarykit/LSKRemoteConnectionResultObject.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKRemoteConnectionResultObject, KXTTaskResultObject);

LSKRemoteConnectionResultObject::LSKRemoteConnectionResultObject(PFCoder& coder)
    : KXTTaskResultObject(coder), response_(lsk_coding::decodeInteger(coder, "response")) {}

void LSKRemoteConnectionResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  // The key is spelled again in the decoding constructor; change both together or the answer is
  // not read back.
  lsk_coding::encodeInteger(coder, response_, "response");
}
