/*
 * Archives a result whose payload is one block of image data, stored after the base result's state
 * and read back under the same key by the constructor.
 */
#include "platform/lessonarykit/LSKFetchScreenshotResultObject.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKFetchScreenshotResultObject, KXTTaskResultObject);

LSKFetchScreenshotResultObject::LSKFetchScreenshotResultObject(PFCoder& coder)
    : KXTTaskResultObject(coder), screenshotData_(coder.decodeDataForKey("screenshotData")) {}

void LSKFetchScreenshotResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  lsk_coding::encodeData(coder, screenshotData_, "screenshotData");
}
