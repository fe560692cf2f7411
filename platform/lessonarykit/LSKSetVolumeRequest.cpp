/*
 * Carries one real number through a coder in addition to the base request.
 */
#include "platform/lessonarykit/LSKSetVolumeRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKSetVolumeRequest, KXTTaskRequest);

// No range is applied here: the volume is stored as decodeReal returns it.
LSKSetVolumeRequest::LSKSetVolumeRequest(PFCoder& coder)
    : KXTTaskRequest(coder), volume_(lsk_coding::decodeReal(coder, "volume")) {}

void LSKSetVolumeRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  lsk_coding::encodeReal(coder, volume_, "volume");
}
