// Simulated devices over mutual TLS on TCP loopback: who joins, who refuses
// whom, and joining by PIN as an untrusted peer on both sides.
#include <gtest/gtest.h>

#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/KXTRemoteTransportDelegate.h"
#include "platform/kestrix/KXTTCPListener.h"
#include "platform/lessonarykit/student/tests/LSKSimulatedDeviceTestSupport.h"

namespace {
// The teacher's end of mutual TLS: its identity and the device certificates
// it trusts. Trusted devices go to the test teacher; an unknown one is
// served as an invitation while the teacher invites, else refused.
class TLSTeacher : public KXTTransportDelegate, public KXTRemoteTransportDelegate,
                   public std::enable_shared_from_this<TLSTeacher> {
 public:
  std::shared_ptr<LSKTestTeacher> teacher = std::make_shared<LSKTestTeacher>(LSKTestTeacher::makeSession());
  LSKIdentityRef identity = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("leader.teacher"));
  std::vector<KXTTLSCertificateRef> trusted;
  bool invites = false;
  std::vector<std::shared_ptr<KXTRemoteTransport>> securing;
  std::vector<std::shared_ptr<KXTRemoteTransport>> served;
  std::size_t refused = 0;
  // The leaf certificates of the unknown devices it let in.
  std::vector<PFData> invitedDevices;
  std::shared_ptr<KXTTCPListener> listener;

  void listen() {
    PFErrorRef error;
    std::weak_ptr<TLSTeacher> weak = shared_from_this();
    listener = KXTTCPListener::listenForConnectionsOnAddressPort(
        "127.0.0.1", 0, nullptr,
        [weak](std::shared_ptr<KXTRemoteConnection> connection) {
          auto self = weak.lock();
          if (!self) return;
          connection->secureUsingServerIdentityTrustedCertificates(self->identity, self->trusted);
          auto transport = KXTRemoteTransport::transportWithConnection(connection);
          transport->setDelegate(self);
          transport->setRemoteTransportDelegate(self);
          self->securing.push_back(transport);
          transport->resume();
        },
        &error);
    ASSERT_NE(listener, nullptr);
  }
  void stop() {
    for (auto& link : teacher->links) link->client->invalidate();
    for (auto& transport : securing) transport->invalidate();
    if (listener) listener->invalidate();
  }
  void transportDidConnect(const std::shared_ptr<KXTRemoteTransport>& transport) override {
    handOver(transport);
    served.push_back(transport);
    teacher->acceptTransport(transport);
  }
  void transportDidInterruptWithError(const std::shared_ptr<KXTRemoteTransport>& transport, const PFErrorRef&) override {
    std::erase(securing, transport);
  }
  void transportEncounteredTrustDecisionWhileTryingToSecure(const std::shared_ptr<KXTRemoteTransport>& transport,
                                                            const KXTPeerTrustRef& trust) override {
    auto keep = transport;
    handOver(keep);
    if (!invites) {
      ++refused;
      keep->respondWithDecisionToAllowUntrustedConnection(false);
      return;
    }
    invitedDevices.push_back(trust->leafCertificateData());
    keep->respondWithDecisionToAllowUntrustedConnection(true);
    served.push_back(keep);
    teacher->acceptTransport(keep, true);
  }

 private:
  void handOver(const std::shared_ptr<KXTRemoteTransport>& transport) {
    transport->suspend();
    transport->setDelegate({});
    transport->setRemoteTransportDelegate({});
    std::erase(securing, transport);
  }
};

class LSKSimulatedDeviceTLSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tls->listen();
    ASSERT_TRUE(tls->identity && stranger);
  }
  void TearDown() override {
    for (auto& connection : connections) connection->stop();
    tls->stop();
    PFRunLoop::main().runUntil([] { return false; }, 0.05);
  }
  std::shared_ptr<LSKSimulatedDevice> addDevice(LSKSimulatedDevice::Configuration configuration) {
    const std::size_t number = devices.size() + 1;
    configuration.profile = LSKSimulatedDeviceProfile::tabletProfile(number);
    auto device = LSKSimulatedDevice::deviceWithHome(home.path() + "/d" + std::to_string(number), configuration).value();
    devices.push_back(device);
    connections.push_back(std::make_shared<LSKSimulatedDeviceConnection>(
        device, std::make_shared<LSKFixedClassLocator>(LSKClassAddress{"127.0.0.1", tls->listener->port()})));
    return device;
  }
  bool retrying(std::size_t index) const {
    return connections[index]->state() == LSKSimulatedDeviceConnection::State::WaitingToRetry;
  }

  PFTestHome home;
  // Retries wait for the test to move the clock.
  PFScopedManualClock clock;
  std::shared_ptr<TLSTeacher> tls = std::make_shared<TLSTeacher>();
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
  ASSERT_TRUE(PFRunLoop::main().runUntil([&] {
    return devices[0]->isInClass() && connections[1]->failureCount() == 1 && tls->refused == 1 && retrying(1) && retrying(2);
  }, 20.0)) << devices[0]->isInClass() << " " << connections[1]->failureCount() << " " << tls->refused;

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
  ASSERT_TRUE(PFRunLoop::main().runUntil([&] { return hungUp->interrupted; }));
  EXPECT_FALSE(hungUp->device);
  EXPECT_FALSE(hungUp->fetchError) << "nothing was asked of it";
  EXPECT_FALSE(devices[1]->isInClass());
  EXPECT_FALSE(devices[2]->isInClass());
}

// Joining by PIN: neither end knows the other, each lets the other in as
// untrusted, the invitation gives the device the teacher's certificate, and
// the next connection is trusted both ways.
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
  ASSERT_TRUE(PFRunLoop::main().runUntil([&] { return device->runningOperationCount() == 1; }, 20.0));
  ASSERT_EQ(tls->served.size(), 1u);
  EXPECT_TRUE(tls->served.front()->isUntrusted());
  ASSERT_EQ(tls->invitedDevices.size(), 1u);
  EXPECT_EQ(tls->invitedDevices.front(), device->identity()->certificate()->dataRepresentation());

  clock.advance(1.0);  // the student types the PIN
  auto link = tls->teacher->links.front();
  ASSERT_TRUE(PFRunLoop::main().runUntil([&] { return link->invitation->isFinished(); }));
  EXPECT_EQ(link->invitation->error(), nullptr);
  ASSERT_EQ(device->trustedCertificates().size(), 1u);
  EXPECT_TRUE(device->trustedCertificates().front()->isEqual(*tls->identity->certificate()));

  // The teacher keeps the device's certificate, as the class does once
  // the student is in the course.
  tls->invites = false;
  tls->trusted.push_back(LSKCertificate::certificateWithData(tls->invitedDevices.front()));
  link->client->invalidate();
  ASSERT_TRUE(PFRunLoop::main().runUntil([&] { return retrying(0); }));
  clock.advance(LSKSimulatedDeviceConnection::kFirstRetryDelay);
  ASSERT_TRUE(PFRunLoop::main().runUntil([&] { return device->isInClass(); }, 20.0));
  ASSERT_EQ(tls->served.size(), 2u);
  EXPECT_FALSE(tls->served.back()->isUntrusted());
  EXPECT_EQ(tls->refused, 0u);
  EXPECT_EQ(tls->teacher->links.back()->device->userIdentifier(), "student-001/" + tls->teacher->course()->stringValue());
}
