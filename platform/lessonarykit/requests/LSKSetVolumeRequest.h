#pragma once
// Sets a student device's output volume, from 0.0 (muted) to 1.0.

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKSetVolumeRequest : public KXTTaskRequest {
 public:
  LSKSetVolumeRequest() = default;
  explicit LSKSetVolumeRequest(double volume) : volume_(volume) {}
  PF_CODED_FIELDS(LSKSetVolumeRequest)

  double volume() const { return volume_; }
  void setVolume(double volume) { volume_ = volume; }
  // A request for volume 0 (or below) mutes the device.
  bool isMuteRequest() const { return volume_ <= 0.0; }

 private:
  double volume_ = 0.0;
};
