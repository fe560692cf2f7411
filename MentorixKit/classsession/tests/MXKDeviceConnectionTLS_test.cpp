// The whole local-network path over mutual TLS on loopback: the advertiser
// hands the device's connection over, the teacher secures it and a
// connection manager identifies, accepts and follows the simulated device
// until it leaves; a peer whose certificate is not a member's is refused
// though its certificate is trusted.
#include <gtest/gtest.h>

#include "MentorixKit/classsession/MXKLocalNetworkClassSessionAdvertiser.h"
#include "MentorixKit/classsession/tests/MXKDeviceConnectionTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/discovery/LSKLessonaryServiceConstants.h"
#include "platform/lessonarykit/discovery/testkit/LSKRecordingDiscoveryBackend.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceConnection.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceTransports.h"

using namespace mxk_test;

namespace {
// The hub's part of the path: secure each accepted connection with the
// teacher's identity and the devices it knows, and give it a manager.
class TLSClass : public MXKLocalNetworkClassSessionAdvertiserDelegate {
 public:
  // Each accepted connection is secured with this one identity, and the tests hand its certificate
  // to the peer as the one to trust, so SetUp asserts that it could be made.
  LSKIdentityRef identity = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("leader.teacher-1"));
  // Read at the moment a connection is accepted: a peer's certificate has to be in here before
  // that peer dials.
  std::vector<KXTTLSCertificateRef> trustedDevices;
  std::function<MXKDeviceConnectionManagerRef()> makeManager;
  // Holds the managers in the order their connections were accepted, so they live until TearDown
  // has invalidated them.
  std::vector<MXKDeviceConnectionManagerRef> managers;

  void sessionAdvertiserDidAcceptConnection(MXKLocalNetworkClassSessionAdvertiser&,
                                            const std::shared_ptr<KXTRemoteConnection>& connection) override {
    // Security comes before the transport is made and given to a manager, since connecting the
    // manager starts the conversation and nothing of it may go out in the clear.
    connection->secureUsingServerIdentityTrustedCertificates(identity, trustedDevices);
    auto manager = makeManager();
    managers.push_back(manager);
    manager->connectWithTransport(KXTRemoteTransport::transportWithConnection(connection));
  }
  void sessionAdvertiserFailedToStartWithError(MXKLocalNetworkClassSessionAdvertiser&, const PFErrorRef&) override {}
};

class DeviceConnectionTLSTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    ASSERT_NE(tls->identity, nullptr);
    tls->makeManager = [this] { return makeManager(); };
    MXKLocalNetworkClassSessionAdvertiser::Configuration configuration;
    // Port 0 lets the system choose a free port, so test runs on one machine don't compete for a
    // fixed one. The port really taken is read back below.
    configuration.portNumbers = {0};
    configuration.backend = std::make_shared<LSKRecordingDiscoveryBackend>();
    configuration.timers = std::make_shared<LSKRunLoopTimerPrimitives>();
    advertiser = std::make_shared<MXKLocalNetworkClassSessionAdvertiser>(LSKClassSessionServiceType, configuration);
    // The delegate is in place before the session identifier starts the advertiser, so that no
    // connection can arrive with nobody to take it.
    advertiser->setDelegate(tls);
    advertiser->setClassSessionIdentifier(session);
    // The listener gets its port some turns after the start; until it is above 0 there is nothing
    // to dial.
    ASSERT_TRUE(waitFor([&] { return advertiser->netServices().front()->port() > 0; }));
    address = {"127.0.0.1", static_cast<std::uint16_t>(advertiser->netServices().front()->port())};
  }
  void TearDown() override {
    // There is no link in the test that dials by hand. The managers end before the advertiser
    // stops, and the loop is drained last so that queued callbacks run while the fixture's members
    // still exist.
    if (link) link->stop();
    for (const auto& manager : tls->managers) manager->invalidate();
    advertiser->setClassSessionIdentifier(nullptr);
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
  }

  PFTestHome home;
  PFScopedManualClock clock;
  std::shared_ptr<TLSClass> tls = std::make_shared<TLSClass>();
  std::shared_ptr<MXKLocalNetworkClassSessionAdvertiser> advertiser;
  LSKClassAddress address;
  std::shared_ptr<LSKSimulatedDeviceConnection> link;
};
}  // namespace

TEST_F(DeviceConnectionTLSTest, ADeviceConnectsIsAcceptedItsChangesArriveAndItLeaves) {
  LSKSimulatedDevice::Configuration configuration;
  configuration.profile = LSKSimulatedDeviceProfile::tabletProfile(1);
  configuration.timers = std::make_shared<LSKRunLoopTimerPrimitives>();
  auto device = LSKSimulatedDevice::deviceWithHome(home.path() + "/device", configuration).value();
  // Mutual trust has two halves: the device learns the teacher's certificate with its enrollment,
  // and the next statement gives the teacher the device's. Both are needed before the link starts.
  ASSERT_TRUE(device->enrollInCourse(session->groupIdentifier(), "student-001",
                                     {tls->identity->certificate()->dataRepresentation()}));
  tls->trustedDevices.push_back(device->identity()->certificate());
  link = std::make_shared<LSKSimulatedDeviceConnection>(device, std::make_shared<LSKFixedClassLocator>(address));
  link->start();

  ASSERT_TRUE(waitFor([&] { return device->isInClass(); }));
  ASSERT_EQ(tls->managers.size(), 1u);
  const auto& manager = tls->managers.front();
  // The owner accepts from inside its connect callback, which gives this order. Comparing the
  // whole list also shows that no update or interruption has been reported so far.
  EXPECT_EQ(owner->events, (std::vector<std::string>{"connect", "accept"}));
  EXPECT_EQ(manager->transportType(), MXKDeviceTransportTypeLocalNetwork);
  EXPECT_EQ(manager->device()->transportType(), MXKDeviceTransportTypeLocalNetwork);
  EXPECT_EQ(manager->IPAddress(), "127.0.0.1");
  EXPECT_EQ(manager->device()->identifier(), device->identifier());
  EXPECT_EQ(PFValue(manager->client()->userInfo())[LSKTaskClientMentorixDisallowsLessonarySendletOverLocalNetworkKey],
            PFValue(false));

  const auto screen = manager->device()->screenState();
  // Sets the opposite of what the teacher last saw: a state of 0 turns the screen on, another
  // value turns it off. Either way there is a real change to report.
  device->state().setScreenOn(screen == 0);
  // An update may concern some other property, so the wait also asks for the new screen state
  // itself.
  ASSERT_TRUE(waitFor([&] { return owner->count("update") >= 1 && manager->device()->screenState() != screen; }));

  // The device's leaving reaches the owner as an interruption. "disconnect" follows from the
  // teacher's own call, and "invalidate" from the last one, so each count is awaited separately.
  link->stop();
  ASSERT_TRUE(waitFor([&] { return owner->count("interrupt") == 1; }));
  manager->disconnect();
  ASSERT_TRUE(waitFor([&] { return owner->count("disconnect") == 1; }));
  EXPECT_EQ(manager->stateName(), MXKDeviceConnectionStateNotConnected);
  manager->invalidate();
  ASSERT_TRUE(waitFor([&] { return owner->count("invalidate") == 1; }));
}

TEST_F(DeviceConnectionTLSTest, APeerWhoseCertificateNameHasTheWrongPrefixIsRefused) {
  // Trusted by the teacher, trusting the teacher, but not named as a member.
  auto impostor = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("student.device-9"));
  ASSERT_NE(impostor, nullptr);
  // With trust given in both directions the TLS handshake can succeed, which leaves the
  // certificate's name as the reason for the refusal.
  tls->trustedDevices.push_back(impostor->certificate());
  auto scripted = ScriptedDevice::make();
  scripted->properties = {{"identifier", PFValue("device-9")}};
  LSKDeviceCredentials credentials;
  credentials.identity = impostor;
  credentials.trustedCertificates = {tls->identity->certificate()};
  LSKTLSDeviceTransportConnector connector;
  bool dialled = false;
  connector.connectToAddress(address, credentials, [&](KXTTransportRef transport, LSKCertificateRef, PFErrorRef error) {
    ASSERT_NE(transport, nullptr) << PFVerboseDescription(error);
    // The scripted task server takes the device's end of the secured transport, so a request from
    // the teacher would be recorded there.
    scripted->server()->connectWithClientTransport(transport);
    dialled = true;
  });
  // Dialling succeeds on the peer's side while the teacher's side refuses, and the two can come in
  // either order, so both are awaited.
  ASSERT_TRUE(waitFor([&] { return dialled && owner->count("interrupt") == 1; }));
  ASSERT_EQ(tls->managers.size(), 1u);
  EXPECT_EQ(owner->errors.front()->domain(), MXKErrorDomain);
  EXPECT_EQ(owner->errors.front()->code(), MXKErrorCodePeerNotAuthorized);
  EXPECT_EQ(tls->managers.front()->stateName(), MXKDeviceConnectionStateNotConnected);
  EXPECT_EQ(tls->managers.front()->device(), nullptr);
  // Lets requests still on their way arrive, as otherwise the empty list below would prove little.
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(scripted->requestClasses.empty());  // nothing was asked of it
  scripted->dropConnections();
}
