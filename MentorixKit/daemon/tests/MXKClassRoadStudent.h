#pragma once
// One student of a class that a test runs against this process's daemon:
// the simulated device, the student's identifier in the class, and how the
// device is connected (a local-network link, or a task client over the
// relay transport that the class was handed).

#include <memory>
#include <string>

#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceConnection.h"

struct MXKClassRoadStudent {
  std::shared_ptr<LSKSimulatedDevice> device;
  std::string studentIdentifier;
  bool overRelay = false;
  std::shared_ptr<LSKSimulatedDeviceConnection> link;
  std::shared_ptr<KXTTaskClient> relayClient;

  std::shared_ptr<MXKStudentDevicePairIdentifier> pair() const {
    return std::make_shared<MXKStudentDevicePairIdentifier>(studentIdentifier, device->identifier());
  }
  // Ends whichever connection the device has to the class.
  void disconnect() {
    if (link) link->stop();
    if (relayClient) relayClient->invalidate();
    device->dropConnections();
  }
};
