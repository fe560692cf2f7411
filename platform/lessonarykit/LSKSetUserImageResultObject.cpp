/*
 * Archives a task result that adds one optional string to its base class, under the key
 * "imageIdentifier".
 */
#include "platform/lessonarykit/LSKSetUserImageResultObject.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKSetUserImageResultObject, KXTTaskResultObject);

LSKSetUserImageResultObject::LSKSetUserImageResultObject(PFCoder& coder)
    : KXTTaskResultObject(coder), imageIdentifier_(coder.decodeStringForKey("imageIdentifier")) {}

// The base part has to be written too, because the decoding constructor hands the same coder to
// KXTTaskResultObject.
void LSKSetUserImageResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  lsk_coding::encodeString(coder, imageIdentifier_, "imageIdentifier");
}
