/*
 * Wires one simulated device to one in-process test teacher. SetUp builds the teacher, its
 * identity, the connector and the locator; a test then calls makeDevice and either enrolAndConnect
 * or connect. Each end the connector produces goes to the teacher's acceptTransport, and waiting
 * is done by running the main loop until a condition holds.
 */
#pragma once
// A simulated device in a temporary home, connected in-process to a test
// teacher, on a manual clock.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceConnection.h"
#include "platform/lessonarykit/student/tests/LSKTestTeacher.h"

class LSKSimulatedDeviceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    teacher = std::make_shared<LSKTestTeacher>(LSKTestTeacher::makeSession());
    teacherIdentity = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("leader.teacher-1"));
    ASSERT_NE(teacherIdentity, nullptr);
    connector = std::make_shared<LSKInProcessDeviceTransportConnector>([this](const KXTTransportRef& end) {
      // The flag is read as each connection arrives, so a test can change nextConnectionInvites
      // between two connections.
      teacher->acceptTransport(end, nextConnectionInvites);
    });
    locator = std::make_shared<LSKFixedClassLocator>(LSKClassAddress{"127.0.0.1", 1});
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when there is no connection yet. The
    // device's side stops first, then the teacher's clients, and the loop drains last so that no
    // callback reaches a destroyed fixture.
    if (connection) connection->stop();
    for (auto& link : teacher->links) link->client->invalidate();
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
  }

  std::shared_ptr<LSKSimulatedDevice> makeDevice(LSKSimulatedDevice::Configuration configuration = {},
                                                 const std::string& folder = "device") {
    // Only an empty profile name gets the default tablet, while the caller's timers are always
    // replaced.
    if (configuration.profile.name.empty()) configuration.profile = LSKSimulatedDeviceProfile::tabletProfile(1);
    configuration.timers = std::make_shared<LSKRunLoopTimerPrimitives>();
    auto device = LSKSimulatedDevice::deviceWithHome(home.path() + "/" + folder, std::move(configuration));
    EXPECT_TRUE(device.ok()) << (device.ok() ? "" : device.error()->verboseDescription());
    // Failure is reported but not fatal here, so the caller can receive null.
    return device.ok() ? device.value() : nullptr;
  }
  // Enrols the device in the teacher's course and connects it.
  void enrolAndConnect(const std::shared_ptr<LSKSimulatedDevice>& device) {
    PFErrorRef error;
    ASSERT_TRUE(device->enrollInCourse(teacher->course(), "student-001",
                                       {teacherIdentity->certificate()->dataRepresentation()}, &error));
    connect(device);
    // The count must be exactly one, which fits the first subscription of a test. A failed
    // assertion leaves only this helper, not the calling test.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->subscribedCount() == 1 && device->isInClass(); }));
  }
  void connect(const std::shared_ptr<LSKSimulatedDevice>& device) {
    connection = std::make_shared<LSKSimulatedDeviceConnection>(device, locator, connector);
    connection->start();
  }
  // Moves the device's timers on; callers then wait for what follows.
  void advance(double seconds) { clock.advance(seconds); }

  // Members are destroyed in reverse order, so the home folder and the clock outlast the teacher
  // and the connection.
  PFTestHome home;
  PFScopedManualClock clock;
  std::shared_ptr<LSKTestTeacher> teacher;
  LSKIdentityRef teacherIdentity;
  std::shared_ptr<LSKInProcessDeviceTransportConnector> connector;
  std::shared_ptr<LSKFixedClassLocator> locator;
  std::shared_ptr<LSKSimulatedDeviceConnection> connection;
  bool nextConnectionInvites = false;
};

// Zero stands for no error, just as errorDomain gives an empty string.
inline long errorCode(const std::shared_ptr<KXTOperation>& operation) {
  return operation->error() ? operation->error()->code() : 0;
}
inline std::string errorDomain(const std::shared_ptr<KXTOperation>& operation) {
  return operation->error() ? operation->error()->domain() : "";
}
