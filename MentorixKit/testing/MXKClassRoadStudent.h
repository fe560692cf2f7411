#pragma once
// One simulated student device of a class that a test runs for real: the
// device, the student's identifier in the class, and how the device is
// connected (a local-network TLS link, or a task client over the relay
// transport that the class was handed). Plain functions, no test framework:
// they answer false where a step failed and the caller asserts.

#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceConnection.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceTransports.h"

class MXKCourseCatalogController;
class MXKLessonaryManager;

// Enrols `device` as `studentIdentifier` of the catalog's course: the device
// trusts the course's teacher certificate and, when `trusted`, the course
// trusts the device's certificate for the student (a keychain anchor). False
// when the course has no teacher identity or a step failed.
[[nodiscard]] bool mxk_enrollSimulatedDevice(MXKCourseCatalogController& controller,
                                             const FWFControlGroupIdentifierRef& course, LSKSimulatedDevice& device,
                                             const std::string& studentIdentifier, bool trusted = true);

// Where the hub's active class listens, on loopback; nothing while its
// local-network advertiser has no port yet.
std::optional<LSKClassAddress> mxk_localClassAddress(const MXKLessonaryManager& hub);

struct MXKClassRoadStudent {
  std::shared_ptr<LSKSimulatedDevice> device;
  std::string studentIdentifier;
  bool overRelay = false;
  std::shared_ptr<LSKSimulatedDeviceConnection> link;
  std::shared_ptr<KXTTaskClient> relayClient;

  std::shared_ptr<MXKStudentDevicePairIdentifier> pair() const;
  // A local device dials `address` over mutual TLS (and keeps redialling); a
  // relay device's connection is handed to `hub` the way the relay
  // handshake hands an accepted one over. Returns at once; the pairing
  // follows on the main loop.
  void join(MXKLessonaryManager& hub, const LSKClassAddress& address);
  // Ends whichever connection the device has to the class.
  void disconnect();
};
