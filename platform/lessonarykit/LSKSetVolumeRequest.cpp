#include "platform/lessonarykit/LSKSetVolumeRequest.h"

#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(LSKSetVolumeRequest, KXTTaskRequest);

LSKSetVolumeRequest::LSKSetVolumeRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  volume_ = coder.decodeNumberForKey("volume").realValue().value_or(0.0);
}

void LSKSetVolumeRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeValue(PFValue(volume_), "volume");
}
