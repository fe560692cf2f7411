/*
 * Registers the volume request and lists volume as its one coded field.
 */
#include "platform/lessonarykit/requests/LSKSetVolumeRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKSetVolumeRequest, KXTTaskRequest);

PF_FIELDS(LSKSetVolumeRequest, KXTTaskRequest, PFOmitAbsent, PF_FIELD(volume))
