/*
 * Archives a request holding two real numbers, a width and a height limit.
 */
#include "platform/lessonarykit/LSKFetchScreenshotRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKFetchScreenshotRequest, KXTTaskRequest);

LSKFetchScreenshotRequest::LSKFetchScreenshotRequest(PFCoder& coder)
    : KXTTaskRequest(coder),
      maxWidth_(lsk_coding::decodeReal(coder, "maxWidth")),
      maxHeight_(lsk_coding::decodeReal(coder, "maxHeight")) {}

void LSKFetchScreenshotRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  // Each number has its own key, matched in the constructor; swapping the keys on one side would
  // swap width and height.
  lsk_coding::encodeReal(coder, maxWidth_, "maxWidth");
  lsk_coding::encodeReal(coder, maxHeight_, "maxHeight");
}
