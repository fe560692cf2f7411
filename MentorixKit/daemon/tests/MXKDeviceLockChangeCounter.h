#pragma once
// How often each simulated device's lock changed, by device identifier: a
// test that resends a request can tell that a device heard nothing again.

#include <map>
#include <string>

#include "platform/lessonarykit/student/LSKSimulatedDevice.h"

class MXKDeviceLockChangeCounter : public LSKSimulatedDeviceObserver {
 public:
  void simulatedDeviceLockDidChange(LSKSimulatedDevice& device) override { ++changes[device.identifier()]; }
  std::map<std::string, int> changes;
};
