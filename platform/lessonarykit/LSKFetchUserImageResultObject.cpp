/*
 * Archives a result that pairs image data with a string identifying the image.
 */
#include "platform/lessonarykit/LSKFetchUserImageResultObject.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKFetchUserImageResultObject, KXTTaskResultObject);

LSKFetchUserImageResultObject::LSKFetchUserImageResultObject(PFCoder& coder)
    : KXTTaskResultObject(coder),
      userImageData_(coder.decodeDataForKey("userImageData")),
      imageIdentifier_(coder.decodeStringForKey("imageIdentifier")) {}

void LSKFetchUserImageResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  // The two parts are stored under separate keys, and nothing here checks that both are present or
  // belong together.
  lsk_coding::encodeData(coder, userImageData_, "userImageData");
  lsk_coding::encodeString(coder, imageIdentifier_, "imageIdentifier");
}
