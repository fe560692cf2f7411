/*
 * Checks how devices pick a class when they must find it themselves: a real TCP listener is
 * published as a service, beacons are advertised, and two devices share one discovery object but
 * filter its beacons separately. The session beacon draws in the enrolled device first; only when
 * the invitation beacon appears does the second device connect and answer with its PIN.
 */
#include <gtest/gtest.h>

#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTTCPListener.h"
#include "platform/lessonarykit/discovery/LSKClassSessionBeacon.h"
#include "platform/lessonarykit/discovery/LSKLessonaryServiceConstants.h"
#include "platform/lessonarykit/discovery/LSKNetService.h"
#include "platform/lessonarykit/student/LSKClassSessionDiscovery.h"
#include "platform/lessonarykit/student/tests/LSKSimulatedDeviceTestSupport.h"

// Devices find the class through the discovery layer (the one-machine folder
// under test): the enrolled one goes to the session beacon of its course, the
// one with a PIN waits for the invitation beacon.
TEST(LSKSimulatedDeviceDiscoveryTest, DevicesGoToTheBeaconTheyAreLookingForAndConnectToItsService) {
  PFTestHome home;
  auto teacher = std::make_shared<LSKTestTeacher>(LSKTestTeacher::makeSession());
  auto identity = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("leader.t"));
  teacher->invitation = std::make_shared<LSKCourseInvitation>(
      teacher->course(), "Maths 7b", "", 0, 0, "Ms Lee", std::vector<PFData>{identity->certificate()->dataRepresentation()});
  // The accept handler captures this flag by reference and reads it at each incoming connection,
  // so changing it later affects new connections and leaves the first link as it was.
  bool inviting = false;
  PFErrorRef error;
  // Port 0 lets the system choose a free port; the service below publishes the port actually
  // bound.
  auto listener = KXTTCPListener::listenOnAddressPort(
      "127.0.0.1", 0, std::make_shared<KXTRemoteConnectionSocketOptions>(),
      [&](std::shared_ptr<KXTRemoteTransport> transport) { teacher->acceptTransport(transport, inviting); }, &error);
  ASSERT_NE(listener, nullptr);
  auto service = std::make_shared<LSKNetService>("", LSKClassSessionServiceType, "", listener->port());
  service->publish();
  auto beacon = std::make_shared<LSKClassSessionBeacon>();
  beacon->startAdvertisingClassSessionWithIdentifier(teacher->session());

  auto discovery = std::make_shared<LSKClassSessionDiscovery>();
  std::vector<std::shared_ptr<LSKSimulatedDeviceConnection>> connections;
  std::vector<std::shared_ptr<LSKSimulatedDevice>> devices;
  for (int i = 0; i < 2; ++i) {
    LSKSimulatedDevice::Configuration configuration;
    configuration.profile = LSKSimulatedDeviceProfile::tabletProfile(i + 1);
    // Device 0 has no PIN and is enrolled below; device 1 has the teacher's PIN and no course.
    configuration.user = std::make_shared<LSKScriptedStudentUser>(i == 1 ? std::optional<std::string>(teacher->PIN) : std::nullopt);
    auto device = LSKSimulatedDevice::deviceWithHome(home.path() + "/d" + std::to_string(i), configuration).value();
    std::weak_ptr<LSKSimulatedDevice> weak = device;
    // The filter holds the device weakly, so the locator does not keep it alive. Once the device
    // is gone, lock() gives null and the filter matches no beacon.
    auto locator = std::make_shared<LSKDiscoveryClassLocator>(discovery, [weak](const LSKClassSessionBeaconAdvertisement& b) {
      auto d = weak.lock();
      return d && d->wouldJoinClassOfBeacon(b);
    });
    connections.push_back(std::make_shared<LSKSimulatedDeviceConnection>(device, locator,
                                                                          std::make_shared<LSKTCPDeviceTransportConnector>()));
    devices.push_back(device);
  }
  // Enrolment comes before the connections start, because the beacon filter asks the device
  // whether it would join.
  ASSERT_TRUE(devices[0]->enrollInCourse(teacher->course(), "student-001", {identity->certificate()->dataRepresentation()}));
  for (auto& connection : connections) connection->start();

  ASSERT_TRUE(PFRunMainLoopUntil([&] { return devices[0]->isInClass(); }));
  EXPECT_EQ(teacher->links.size(), 1u);
  // The session beacon has been visible to both devices, yet the one without the course is still
  // looking.
  EXPECT_EQ(connections[1]->state(), LSKSimulatedDeviceConnection::State::Locating);

  // The flag is set before the beacon goes out, so the connection that the beacon brings is
  // already accepted as an inviting one.
  inviting = true;
  beacon->startAdvertisingWithUUIDIPAddress(*PFUUID::fromString(LSKLessonaryServiceInvitationBeaconUUIDString), 0x0100007Fu);
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    return teacher->links.size() == 2 && !teacher->links.back()->answers.empty();
  }));
  EXPECT_EQ(PFValue(teacher->links.back()->answers.front())[LSKInviteToCoursePinUserInfoKey], PFValue(teacher->PIN));

  for (auto& connection : connections) connection->stop();
  for (auto& link : teacher->links) link->client->invalidate();
  beacon->stopAdvertising();
  service->stop();
  listener->invalidate();
}
