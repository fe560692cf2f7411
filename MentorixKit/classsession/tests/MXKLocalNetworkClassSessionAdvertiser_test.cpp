// Advertising the class on the local network (on the recording discovery
// backend, a manual clock and loopback): publishing, handing over
// connections, the beacon's flags and its alternation during an invitation,
// a failed publication, and stopping.
#include <gtest/gtest.h>

#include "MentorixKit/classsession/MXKLocalNetworkClassSessionAdvertiser.h"
#include "MentorixKit/classsession/tests/MXKDeviceConnectionTestSupport.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/KXTTCPListener.h"
#include "platform/lessonarykit/discovery/LSKLessonaryServiceConstants.h"
#include "platform/lessonarykit/discovery/LSKNetServicesError.h"
#include "platform/lessonarykit/discovery/testkit/LSKRecordingDiscoveryBackend.h"

using namespace mxk_test;

namespace {
using Kind = LSKClassSessionBeaconAdvertisement::Kind;

// Keeps the callbacks in arrival order, so a test can wait for a count and then look at the
// entries. The shared pointers also keep an accepted connection alive until the test closes it.
class RecordingAdvertiserDelegate : public MXKLocalNetworkClassSessionAdvertiserDelegate {
 public:
  void sessionAdvertiserDidAcceptConnection(MXKLocalNetworkClassSessionAdvertiser&,
                                            const std::shared_ptr<KXTRemoteConnection>& connection) override {
    connections.push_back(connection);
  }
  void sessionAdvertiserFailedToStartWithError(MXKLocalNetworkClassSessionAdvertiser&, const PFErrorRef& error) override {
    errors.push_back(error);
  }
  std::vector<std::shared_ptr<KXTRemoteConnection>> connections;
  std::vector<PFErrorRef> errors;
};

// Builds an advertiser that has a delegate but no class session, so a test starts with nothing
// published and sets the session itself. Publications and beacon changes are read back from the
// recording backend, and timers move only through advance().
class AdvertiserTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    MXKLocalNetworkClassSessionAdvertiser::Configuration configuration;
    // Port 0 lets the system choose a free port, so tests running side by side do not collide. The
    // real number is known only once the service listens, and must be read from netServices().
    configuration.portNumbers = {0};
    configuration.backend = backend;
    configuration.timers = std::make_shared<LSKRunLoopTimerPrimitives>();
    advertiser = std::make_shared<MXKLocalNetworkClassSessionAdvertiser>(LSKClassSessionServiceType, configuration);
    // The delegate is in place before any session is set, so the outcome of the very first
    // publication is recorded too.
    advertiser->setDelegate(delegate);
  }
  // The publications that stand now, not a history: the list is empty again once the service is
  // withdrawn. To see that something happened in between, compare backend->events().
  std::vector<LSKRecordingDiscoveryBackend::Record> services() const {
    return backend->publicationsOfType(LSKClassSessionServiceType);
  }
  // Empty while nothing is broadcast, so check has_value() before reading fields.
  const std::optional<LSKClassSessionBeaconAdvertisement>& beacon() const {
    return advertiser->sessionBeacon()->advertisement();
  }
  // Moves the clock on in steps, letting timers fire at each.
  void advance(double seconds, double step = 0.25) {
    // The small slack absorbs rounding in the sum. Ten steps of 0.1 add up to 0.9999999999999999,
    // and without the slack advance(1.0, 0.1) would take an eleventh step. A span that is no
    // multiple of the step is overshot: 0.3 with the default step moves the clock by 0.5.
    for (double done = 0; done < seconds - 1e-9; done += step) {
      // Small steps give a repeating timer its turn near its due time. One big jump would crowd
      // several turns into one instant and spoil the times that the backend records.
      clock.advance(step);
      EXPECT_TRUE(PFRunMainLoopUntilIdle());
    }
  }

  // Declared first, so the manual clock is in force before the members below are made and stays
  // until they are destroyed.
  PFScopedManualClock clock;
  std::shared_ptr<LSKRecordingDiscoveryBackend> backend = std::make_shared<LSKRecordingDiscoveryBackend>();
  std::shared_ptr<RecordingAdvertiserDelegate> delegate = std::make_shared<RecordingAdvertiserDelegate>();
  std::shared_ptr<MXKLocalNetworkClassSessionAdvertiser> advertiser;
};
}  // namespace

// One advertiser goes through its whole life here, and the steps build on each other: the
// connection needs the published port, and the later checks compare with the event count taken
// before them.
TEST_F(AdvertiserTest, PublishesWhileASessionIsSetHandsOverConnectionsAndStops) {
  EXPECT_FALSE(advertiser->isAdvertising());
  advertiser->setClassSessionIdentifier(session);
  EXPECT_TRUE(advertiser->isAdvertising());
  // isAdvertising() turns true inside the setter, but the publication itself completes on the main
  // loop and has to be waited for.
  ASSERT_TRUE(waitFor([&] { return services().size() == 1; }));
  EXPECT_TRUE(services().front().TXTRecordData.empty());  // the session travels in the beacon only
  ASSERT_TRUE(beacon().has_value());
  EXPECT_EQ(beacon()->kind, Kind::ClassSession);
  EXPECT_TRUE(beacon()->sessionIdentifier->isEqual(*session));

  // A device connects: the hub gets the raw connection with the teacher's options.
  const int port = advertiser->netServices().front()->port();
  ASSERT_GT(port, 0);
  // Filled by the completion below through a reference. A failed connect leaves it null, and the
  // wait after it then fails.
  std::shared_ptr<KXTRemoteConnection> dialled;
  KXTRemoteConnection::connectToHostPort("127.0.0.1", static_cast<unsigned short>(port), nullptr,
                                         [&](std::shared_ptr<KXTRemoteConnection> connection, PFErrorRef) { dialled = connection; });
  // The dialler's completion and the delegate's callback can come in either order, so the
  // condition asks for both.
  ASSERT_TRUE(waitFor([&] { return dialled && delegate->connections.size() == 1; }));
  const auto options = delegate->connections.front()->socketOptions();
  ASSERT_NE(options, nullptr);
  EXPECT_TRUE(options->keepAliveEnabled());
  EXPECT_EQ(options->keepAliveDelay(), 10);
  EXPECT_EQ(options->keepAliveInterval(), 5);

  // The same session again changes nothing.
  const auto events = backend->events().size();
  // A copy is passed on purpose: sessions must be compared by content, since comparing pointers
  // would take this for a new session. The event count shows it, because a withdrawal followed by
  // a new publication would also leave exactly one service.
  advertiser->setClassSessionIdentifier(session->copy());
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(backend->events().size(), events);

  // A new session is published afresh; none stops everything.
  advertiser->setClassSessionIdentifier(makeSession(8));
  // One service was already published before this change, so the size alone would hold at once.
  // The grown event count proves that the backend was really asked for something new.
  ASSERT_TRUE(waitFor([&] { return services().size() == 1 && backend->events().size() > events; }));
  EXPECT_EQ(beacon()->sessionIdentifier->groupID(), 8);
  // Turned on just before the session goes, so that clearing the session has to stop a running
  // alternation. The flag itself is still on at that point.
  advertiser->setBroadcastsInvitationBeacon(true);
  advertiser->setClassSessionIdentifier(nullptr);
  ASSERT_TRUE(waitFor([&] { return services().empty(); }));
  EXPECT_FALSE(beacon().has_value());
  EXPECT_TRUE(advertiser->netServices().empty());
  // Three seconds is well past the one-second alternation, so a timer left behind would have
  // brought a beacon back by now.
  advance(3.0);  // no alternation left pending
  EXPECT_FALSE(beacon().has_value());
  dialled->close();
  delegate->connections.front()->close();
}

// The nearby flag is bit 0x1 and the idle flag bit 0x2. Starting from 0x8000, setting both gives
// 0x8001 and then 0x8003; clearing them in the same order gives 0x8002 and then 0x8000. A setter
// that wrote the whole value instead of its own bit would lose 0x8000 or the other flag.
TEST_F(AdvertiserTest, TheTwoFlagsChangeOnlyTheirBits) {
  // Set while no session exists and nothing is broadcast, so the beacon has to hold on to its
  // flags until an advertisement is made from them.
  advertiser->sessionBeacon()->setFlags(0x8000);  // a bit the advertiser does not own
  advertiser->setClassSessionIdentifier(session);
  advertiser->setIncludeNearbyStudents(true);
  EXPECT_EQ(beacon()->flags, 0x8001);
  advertiser->setIsIdle(true);
  EXPECT_EQ(beacon()->flags, 0x8003);
  advertiser->setIncludeNearbyStudents(false);
  EXPECT_EQ(beacon()->flags, 0x8002);
  advertiser->setIsIdle(false);
  EXPECT_EQ(beacon()->flags, 0x8000);
  advertiser->setClassSessionIdentifier(nullptr);
}

// Both halves of the rule are checked: switching invitations on or off takes effect immediately,
// while the changes in between keep at least a second apart and swap the kind.
TEST_F(AdvertiserTest, DuringAnInvitationTheBeaconAlternatesAtMostOnceASecond) {
  advertiser->setClassSessionIdentifier(session);
  // Two seconds are more than the one-second spacing, so the class-session beacon shown just
  // before cannot be a reason to hold back the invitation beacon.
  advance(2.0);
  advertiser->setBroadcastsInvitationBeacon(true);
  // The invitation beacon shows at once.
  ASSERT_TRUE(beacon().has_value());
  EXPECT_EQ(beacon()->kind, Kind::Invitation);
  EXPECT_EQ(beacon()->UUID, *PFUUID::fromString(LSKLessonaryServiceInvitationBeaconUUIDString));
  EXPECT_EQ(beacon()->IPAddress, session->leaderIP());
  // The setter has already shown the invitation beacon, so this count includes it and its entry
  // has the index before - 1.
  const auto before = backend->beaconChanges().size();
  advance(6.0);
  auto changes = backend->beaconChanges();
  // Drops what came earlier and leaves the invitation at index 0. With two changes so far, class
  // session and then invitation, before is 2 and one entry is erased.
  changes.erase(changes.begin(), changes.begin() + static_cast<long>(before) - 1);  // from the invitation on
  // The invitation plus one change a second makes up to seven entries in six seconds. Asking for
  // six allows for a change that falls just outside the span.
  ASSERT_GE(changes.size(), 6u);
  for (std::size_t i = 1; i < changes.size(); ++i) {
    // The times are doubles, so a gap of exactly one second may come out a hair short.
    EXPECT_GE(changes[i].time - changes[i - 1].time, 1.0 - 1e-9) << i;
    // The beacon is replaced in one go, never blanked between the two kinds. The assertion also
    // guards the dereference on the next line.
    ASSERT_TRUE(changes[i].advertisement.has_value());
    EXPECT_NE(changes[i].advertisement->kind, changes[i - 1].advertisement->kind) << i;
  }

  // Turning it off shows the class-session beacon at once and ends the alternation.
  advertiser->setBroadcastsInvitationBeacon(false);
  EXPECT_EQ(beacon()->kind, Kind::ClassSession);
  // Counted after the switch back, so that change is included and any further one must come from a
  // timer that is still running.
  const auto settled = backend->beaconChanges().size();
  advance(3.0);
  EXPECT_EQ(backend->beaconChanges().size(), settled);
  advertiser->setClassSessionIdentifier(nullptr);
}

TEST_F(AdvertiserTest, AFailedPublicationIsReportedLoggedAndKeptInTheState) {
  // Must exist before the publication is tried, or the message would be logged before the capture
  // begins.
  PFLogCapture log;
  // Arms one failure for the next publication of this type, so it has to come before the session
  // is set. The second publication below is not affected.
  backend->failNextPublication(-72001, LSKClassSessionServiceType);
  advertiser->setClassSessionIdentifier(session);
  ASSERT_TRUE(waitFor([&] { return delegate->errors.size() == 1; }));
  EXPECT_EQ(delegate->errors.front()->domain(), LSKNetServicesErrorDomain);
  EXPECT_EQ(delegate->errors.front()->code(), -72001);
  // The error is kept as well as reported, so it can still be read after the callback has passed.
  EXPECT_EQ(advertiser->publishError(), delegate->errors.front());
  const PFValue state(advertiser->stateDictionary());
  // stringValue() gives a null pointer for anything but a string, so this checks that the error is
  // stored as text.
  EXPECT_NE(state["PublishError"].stringValue(), nullptr);
  // The state still says advertising: that value follows the session being set, not the success of
  // the publication.
  EXPECT_EQ(state["Advertising"], PFValue(true));
  EXPECT_TRUE(log.contains("failed to publish"));
  // The beacon is unaffected; the next session publishes again and clears the failure.
  EXPECT_TRUE(beacon().has_value());
  advertiser->setClassSessionIdentifier(makeSession(9));
  ASSERT_TRUE(waitFor([&] { return services().size() == 1; }));
  EXPECT_EQ(advertiser->publishError(), nullptr);
  // Still the one error from before. Recovering clears publishError() without another call to the
  // failure callback.
  EXPECT_EQ(delegate->errors.size(), 1u);
  advertiser->setClassSessionIdentifier(nullptr);
}

// Two daemons of two homes on one computer want the same class port, which
// a third process holds already: each class is served and advertised on a
// port of its own, and a device dialling the advertised port reaches that
// class and no other.
TEST_F(AdvertiserTest, APortAnotherProcessHoldsGivesWayToAFreeOneThatIsAdvertised) {
  PFErrorRef error;
  // Listening on port 0 first finds a port that is free on this computer, and keeping the listener
  // makes it taken. The holder must stay alive until the end, or an advertiser could get the port
  // after all.
  auto holder = KXTTCPListener::listenForConnectionsOnAddressPort(
      backend->listenAddress(), 0, nullptr, [](std::shared_ptr<KXTRemoteConnection>) {}, &error);
  ASSERT_NE(holder, nullptr) << PFVerboseDescription(error);
  const auto takenPort = static_cast<std::uint16_t>(holder->port());

  // Each home has a backend and a delegate of its own, so a publication or connection that lands
  // in the wrong home shows up there instead of blending in.
  struct Home {
    std::shared_ptr<LSKRecordingDiscoveryBackend> backend = std::make_shared<LSKRecordingDiscoveryBackend>();
    std::shared_ptr<RecordingAdvertiserDelegate> delegate = std::make_shared<RecordingAdvertiserDelegate>();
    std::shared_ptr<MXKLocalNetworkClassSessionAdvertiser> advertiser;
  };
  std::vector<Home> homes(2);
  for (auto& home : homes) {
    MXKLocalNetworkClassSessionAdvertiser::Configuration configuration;
    // The taken port is the sole candidate, so any other advertised number can come only from the
    // advertiser's fallback to a free port.
    configuration.portNumbers = {takenPort};
    configuration.backend = home.backend;
    configuration.timers = std::make_shared<LSKRunLoopTimerPrimitives>();
    home.advertiser = std::make_shared<MXKLocalNetworkClassSessionAdvertiser>(LSKClassSessionServiceType, configuration);
    home.advertiser->setDelegate(home.delegate);
    home.advertiser->setClassSessionIdentifier(session);
  }
  std::vector<std::uint16_t> advertisedPorts;
  for (auto& home : homes) {
    ASSERT_TRUE(waitFor([&] { return home.backend->publicationsOfType(LSKClassSessionServiceType).size() == 1; }));
    const auto advertised = home.backend->publicationsOfType(LSKClassSessionServiceType).front().port;
    EXPECT_NE(advertised, 0);
    EXPECT_NE(advertised, takenPort);
    // A device knows nothing but the advertised number, so it must be the one the service really
    // listens on, not the configured port or 0.
    EXPECT_EQ(advertised, home.advertiser->netServices().front()->port());
    // Falling back to another port is a normal start: no error is reported or kept.
    EXPECT_TRUE(home.delegate->errors.empty());
    EXPECT_EQ(home.advertiser->publishError(), nullptr);
    advertisedPorts.push_back(advertised);
  }
  // With equal ports the dialling below could not tell the homes apart, so the test stops here.
  ASSERT_NE(advertisedPorts[0], advertisedPorts[1]);

  std::vector<std::shared_ptr<KXTRemoteConnection>> dialled;
  for (std::size_t index = 0; index < homes.size(); ++index) {
    KXTRemoteConnection::connectToHostPort("127.0.0.1", advertisedPorts[index], nullptr,
                                           [&](std::shared_ptr<KXTRemoteConnection> connection, PFErrorRef) {
                                             // A failed dial arrives with a null connection and is
                                             // left out, so the count stays short and the wait
                                             // below fails.
                                             if (connection) dialled.push_back(connection);
                                           });
    // Dialling one home at a time ties each new connection to its home: after the first round
    // dialled has one entry and home 0 has one connection.
    ASSERT_TRUE(waitFor([&] { return dialled.size() == index + 1 && homes[index].delegate->connections.size() == 1; }));
  }
  // Checked again after both dials, because home 0 was last looked at before the second one and
  // might have received it as well.
  EXPECT_EQ(homes[0].delegate->connections.size(), 1u);
  EXPECT_EQ(homes[1].delegate->connections.size(), 1u);
  for (auto& connection : dialled) connection->close();
  for (auto& home : homes) {
    for (auto& connection : home.delegate->connections) connection->close();
    home.advertiser->setClassSessionIdentifier(nullptr);
  }
  holder->invalidate();
}
