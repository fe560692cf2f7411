// Simulated devices over mutual TLS on TCP loopback: who joins, who refuses
// whom, and joining by PIN as an untrusted peer on both sides.
#include <gtest/gtest.h>

#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/student/tests/LSKSimulatedDeviceTestSupport.h"
#include "platform/lessonarykit/student/tests/LSKTLSTestTeacher.h"

namespace {
class LSKSimulatedDeviceTLSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tls->listen());
    ASSERT_TRUE(tls->identity && stranger);
  }
  void TearDown() override {
    for (auto& connection : connections) connection->stop();
    tls->stop();
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
  }
  std::shared_ptr<LSKSimulatedDevice> addDevice(LSKSimulatedDevice::Configuration configuration) {
    const std::size_t number = devices.size() + 1;
    configuration.profile = LSKSimulatedDeviceProfile::tabletProfile(number);
    auto device = LSKSimulatedDevice::deviceWithHome(home.path() + "/d" + std::to_string(number), configuration).value();
    devices.push_back(device);
    connections.push_back(std::make_shared<LSKSimulatedDeviceConnection>(
        device, std::make_shared<LSKFixedClassLocator>(LSKClassAddress{"127.0.0.1", tls->port()})));
    return device;
  }
  bool retrying(std::size_t index) const {
    return connections[index]->state() == LSKSimulatedDeviceConnection::State::WaitingToRetry;
  }

  PFTestHome home;
  // Retries wait for the test to move the clock.
  PFScopedManualClock clock;
  std::shared_ptr<LSKTLSTestTeacher> tls = std::make_shared<LSKTLSTestTeacher>();
  LSKIdentityRef stranger = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("leader.stranger"));
  std::vector<std::shared_ptr<LSKSimulatedDevice>> devices;
  std::vector<std::shared_ptr<LSKSimulatedDeviceConnection>> connections;
};
}  // namespace

// Both ends must vouch for each other: a device the teacher trusts and that
// trusts the teacher joins; a device given another teacher's certificate
// refuses this one (505) and serves nothing; a device the teacher does not
// know is refused by the teacher and never gets into the class.
TEST_F(LSKSimulatedDeviceTLSTest, ADeviceJoinsOverMutualTLSOnlyWithTheTeacherItTrusts) {
  struct Row {
    const char* name;
    bool deviceTrustsTeacher;
    bool teacherTrustsDevice;
  };
  const std::vector<Row> rows{{"both trust", true, true}, {"device trusts another", false, true}, {"teacher does not know it", true, false}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto device = addDevice({});
    const auto& teacherCertificate = rows[i].deviceTrustsTeacher ? tls->identity->certificate() : stranger->certificate();
    ASSERT_TRUE(device->enrollInCourse(tls->teacher->course(), "student-00" + std::to_string(i + 1),
                                       {teacherCertificate->dataRepresentation()}));
    if (rows[i].teacherTrustsDevice) tls->trusted.push_back(device->identity()->certificate());
  }
  for (auto& connection : connections) connection->start();
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    return devices[0]->isInClass() && connections[1]->failureCount() == 1 && tls->refused == 1 && retrying(1) && retrying(2);
  })) << devices[0]->isInClass() << " " << connections[1]->failureCount() << " " << tls->refused;

  EXPECT_EQ(connections[0]->state(), LSKSimulatedDeviceConnection::State::Connected);
  EXPECT_EQ(connections[0]->failureCount(), 0u);
  // The teacher served the two devices it trusts; only the first fetched
  // anything.
  ASSERT_EQ(tls->teacher->links.size(), 2u);
  ASSERT_EQ(tls->served.size(), 2u);
  const bool firstIsJoined = tls->teacher->links[0]->device != nullptr;
  const auto& joined = tls->teacher->links[firstIsJoined ? 0 : 1];
  const auto& hungUp = tls->teacher->links[firstIsJoined ? 1 : 0];
  const auto& transport = tls->served[firstIsJoined ? 0 : 1];
  ASSERT_TRUE(joined->device);
  EXPECT_EQ(joined->device->userIdentifier(), "student-001");
  EXPECT_FALSE(transport->isUntrusted());
  ASSERT_TRUE(transport->peerTrust());
  EXPECT_EQ(transport->peerTrust()->leafCertificateData(), devices[0]->identity()->certificate()->dataRepresentation());

  // The device that trusts another teacher hung up right after the
  // handshake: the teacher's client for it ends before any welcome.
  const PFErrorRef& refusal = connections[1]->lastError();
  ASSERT_NE(refusal, nullptr);
  EXPECT_TRUE(KXTIsErrorWithCode(refusal, KXTErrorPeerNotTrusted)) << refusal->verboseDescription();
  EXPECT_EQ(connections[1]->connectionCount(), 0u);
  EXPECT_EQ(devices[1]->connectionCount(), 0u);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return hungUp->interrupted; }));
  EXPECT_FALSE(hungUp->device);
  EXPECT_FALSE(hungUp->fetchError) << "nothing was asked of it";
  EXPECT_FALSE(devices[1]->isInClass());
  EXPECT_FALSE(devices[2]->isInClass());
}

// Joining by PIN: neither end knows the other, each lets the other in as
// untrusted, the invitation gives the device the teacher's certificate, and
// the next connection is trusted both ways, resuming the first one's TLS
// session.
TEST_F(LSKSimulatedDeviceTLSTest, ADeviceJoinsByPINAsAnUntrustedPeerAndIsTrustedOnTheNextConnection) {
  tls->invites = true;
  tls->teacher->invitation = std::make_shared<LSKCourseInvitation>(
      tls->teacher->course(), "Maths 7b", "Fractions", 3, 2, "Ms Lee",
      std::vector<PFData>{tls->identity->certificate()->dataRepresentation()});
  LSKSimulatedDevice::Configuration configuration;
  configuration.user = std::make_shared<LSKScriptedStudentUser>("0427");
  configuration.timers = std::make_shared<LSKRunLoopTimerPrimitives>();
  auto device = addDevice(configuration);
  connections[0]->start();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return device->runningOperationCount() == 1; }));
  ASSERT_EQ(tls->served.size(), 1u);
  EXPECT_TRUE(tls->served.front()->isUntrusted());
  ASSERT_EQ(tls->invited.size(), 1u);
  EXPECT_TRUE(tls->invited.front().deviceCertificate->isEqual(*device->identity()->certificate()));

  clock.advance(1.0);  // the student types the PIN
  auto link = tls->teacher->links.front();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return link->invitation->isFinished(); }));
  EXPECT_EQ(link->invitation->error(), nullptr);
  ASSERT_EQ(device->trustedCertificates().size(), 1u);
  EXPECT_TRUE(device->trustedCertificates().front()->isEqual(*tls->identity->certificate()));

  // The teacher keeps the device's certificate, as the class does once
  // the student is in the course.
  tls->invites = false;
  tls->trustEnrolledDevices();
  ASSERT_EQ(tls->trusted.size(), 1u);
  // An enrolled device joins its class at once, with no pause before it.
  link->client->invalidate();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return device->isInClass(); }));
  ASSERT_EQ(tls->served.size(), 2u);
  EXPECT_FALSE(tls->served.back()->isUntrusted());
  // On the session the invitation's connection was given.
  EXPECT_FALSE(tls->served.front()->peerTrust()->isFromResumedSession());
  EXPECT_TRUE(tls->served.back()->peerTrust()->isFromResumedSession());
  EXPECT_EQ(tls->refused, 0u);
  EXPECT_EQ(tls->teacher->links.back()->device->userIdentifier(), "student-001/" + tls->teacher->course()->stringValue());
}
