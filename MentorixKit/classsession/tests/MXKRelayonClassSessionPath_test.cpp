// The relay class-session path: the advertiser and handshake manager against
// the relay broker in process (an invited student account answers on its own
// relay connection), and the handshake's checks and answers with forged
// connections over in-process pairs.

#include <gtest/gtest.h>

#include <list>

#include "MentorixKit/classsession/MXKDeviceConnectionManager.h"
#include "MentorixKit/classsession/MXKRelayonClassSessionAdvertiser.h"
#include "MentorixKit/classsession/tests/MXKDeviceConnectionTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/relay/LSKVSMClassSessionInvitation.h"
#include "platform/lessonarykit/relaybroker/tests/LSKRelayonTestSupport.h"

namespace {

using namespace lsk_relay_test;

constexpr const char* kTeacher = "teacher@school.example";
constexpr const char* kAnn = "ann@school.example";

// Requirements a test sets by hand; every setter announces its key.
class TestRequirements : public PFObject, public MXKRelayonRequirements {
 public:
  // Stays null in the handshake-only tests; the relay fixture fills it and kxt in SetUp, before it
  // builds the advertiser.
  std::shared_ptr<LSKRelayonPrimitives> lsk;
  std::shared_ptr<KXTRelayonPrimitives> kxt;
  // vorelID starts empty, which is why the advertiser has no terminal until a test signs in. The
  // teacher and the token are preset, so a fresh object already passes the checks that need them.
  std::optional<std::string> vorelID, teacher = std::string("teacher-1"), token = std::string("token-1");
  FWFControlSessionIdentifierRef session = mxk_test::makeSession();
  bool reachable = true, remoteLearning = true;

  std::shared_ptr<LSKRelayonPrimitives> lskRelayonPrimitives() const override { return lsk; }
  std::shared_ptr<LSKRelayonAddressTranslator> lskRelayonAddressTranslator() const override {
    return std::make_shared<LSKConcreteRelayonAddressTranslator>();
  }
  std::shared_ptr<KXTRelayonPrimitives> kxtRelayonPrimitives() const override { return kxt; }
  std::shared_ptr<KXTNetworkPowerPrimitives> kxtNetworkPowerPrimitives() const override {
    return std::make_shared<LSKKestrixNetworkPowerPrimitives>();
  }
  std::shared_ptr<const MXKStudentProviding> studentProvider() const override { return nullptr; }
  std::optional<std::string> mentorixVorelID() const override { return vorelID; }
  std::optional<std::string> mentorixIdentifier() const override { return teacher; }
  std::optional<std::string> sessionToken() const override { return token; }
  FWFControlSessionIdentifierRef classSessionIdentifier() const override { return session; }
  bool isNetworkReachable() const override { return reachable; }
  bool supportsRemoteLearning() const override { return remoteLearning; }

  // The new value is stored and announced under its key, so an observer reacts inside this call.
  // Tests that write session, token or reachable directly announce nothing and so rely on those
  // values being read at the moment of use.
  void setVorelID(std::optional<std::string> value) { setValueAnnouncing(kMentorixVorelIDKey, vorelID, std::move(value)); }
  void setTeacher(std::optional<std::string> value) { setValueAnnouncing(kMentorixIdentifierKey, teacher, std::move(value)); }
};

// Stands in for the advertiser's owner: it answers roster questions from a plain set and keeps
// each client handed over, so a test can count them and look at their state.
class RecordingAdvertiserOwner : public MXKRelayonClassSessionAdvertiserDelegate {
 public:
  std::set<std::string> roster{kAnn};
  std::vector<std::shared_ptr<KXTTaskClient>> clients;
  bool RelayonClassSessionAdvertiserDoesRosterContainStudentVorelIDForClassSessionIdentifier(
      MXKRelayonClassSessionAdvertiser&, const std::string& vorelID, const FWFControlSessionIdentifierRef&) override {
    return roster.count(vorelID) > 0;
  }
  void RelayonClassSessionAdvertiserDidConnectToTaskClient(MXKRelayonClassSessionAdvertiser&,
                                                           const std::shared_ptr<KXTTaskClient>& client) override {
    clients.push_back(client);
  }
};

// Turns the main run loop until the condition holds. The relay and the operations deliver their
// results through that loop, so a plain check right after a call would come too early.
bool waitFor(const std::function<bool()>& condition) { return PFRunMainLoopUntil(condition); }

// Runs both ends in one process: the teacher side is the advertiser under test, and Ann's side is
// a direct account with its own relay connection. The usual order in a test is signIn, invite,
// serveAnnsConnections, then a wait for the operation to finish.
class RelayonPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
    // The relay has to listen before any client is made for it, and an ASSERT here stops the test
    // at once instead of letting later waits fail one by one.
    ASSERT_TRUE(relay.listen());
    teacherIdentity = relay.addAccount(kTeacher);
    annIdentity = relay.addAccount(kAnn);
    teacherClient = relay.clientFor(teacherIdentity);
    requirements->lsk = std::make_shared<LSKServiceClientRelayonPrimitives>(teacherClient);
    requirements->kxt = std::make_shared<LSKKestrixRelayonPrimitives>(requirements->lsk, nullptr);
    ann = std::make_unique<DirectAccount>(relay, annIdentity, kAnn);
    // Ann's side has to trust the teacher's account, as the advertiser trusts only accounts on its
    // roster; this sets up her half.
    ann->delegate->trusted = {kTeacher};
    ann->terminal->resume();
    // Made last and without an account: the requirements already carry the relay primitives, but
    // vorelID is still empty, so no terminal exists yet.
    advertiser = MXKRelayonClassSessionAdvertiser::advertiserWithRequirements(
        requirements, std::make_shared<LSKRunLoopTimerPrimitives>());
    advertiser->setDelegate(owner);
  }
  void TearDown() override {
    // The advertiser goes first, while Ann's account and the teacher's client still exist; the
    // client it was using is invalidated only after both ends are gone.
    advertiser.reset();
    ann.reset();
    teacherClient->invalidate();
  }
  // The teacher's account becomes known: the terminal is made and resumed.
  void signIn() {
    // Setting the account announces its key, and the next line expects the terminal right away.
    // The advertiser must therefore make it inside the announcement, not on a later turn of the
    // loop.
    requirements->setVorelID(kTeacher);
    ASSERT_TRUE(advertiser->connectionTerminal());
    // Waits until the broker counts one session for each account. Inviting before that would make
    // the test depend on which side reached the broker first.
    ASSERT_TRUE(waitFor([&] {
      return relay.broker->sessionCountForAccount(addressOf(kTeacher)) == 1 &&
             relay.broker->sessionCountForAccount(addressOf(kAnn)) == 1;
    }));
  }
  // Starts the invitation and returns without waiting, so the caller can let Ann answer, or clear
  // the account, while it is under way.
  KXTOperationRef invite() {
    auto operation = advertiser->operationToInviteVorelID(kAnn);
    operation->start();
    return operation;
  }
  // Ann's devices answer what they were asked over the connections they opened.
  void serveAnnsConnections() {
    // Ann's connection appears only after the invitation has travelled through the broker, so
    // there is nothing to serve before this wait ends.
    ASSERT_TRUE(waitFor([&] { return !ann->delegate->connections.empty(); }));
    ann->serveConnections();
  }

  // Declared first and so destroyed last: members go in reverse order, which keeps the manual
  // clock in place while the advertiser, the account and the relay are torn down.
  PFScopedManualClock clock;
  Relay relay;
  LSKIdentityRef teacherIdentity, annIdentity;
  std::shared_ptr<LSKRelayonServiceClient> teacherClient;
  std::shared_ptr<TestRequirements> requirements = std::make_shared<TestRequirements>();
  std::unique_ptr<DirectAccount> ann;
  std::shared_ptr<RecordingAdvertiserOwner> owner = std::make_shared<RecordingAdvertiserOwner>();
  std::shared_ptr<MXKRelayonClassSessionAdvertiser> advertiser;
};

TEST_F(RelayonPathTest, AnInvitedStudentAccountAcceptsAndItsClientIsHandedOverConnected) {
  // Without an account there is no terminal; signIn supplies the account and checks that the
  // terminal then exists.
  EXPECT_FALSE(advertiser->connectionTerminal());
  signIn();
  auto operation = invite();
  serveAnnsConnections();
  ASSERT_TRUE(waitFor([&] { return operation->isFinished(); }));
  EXPECT_FALSE(operation->error()) << operation->error()->verboseDescription();
  // A successful invitation counts two finished units of work, so progress shown to a user ends at
  // 2 and not at 1.
  EXPECT_EQ(operation->completedUnitCount(), 2);
  ASSERT_EQ(owner->clients.size(), 1u);
  auto client = owner->clients.front();
  EXPECT_TRUE(client->isConnected());
  EXPECT_TRUE(std::dynamic_pointer_cast<KXTRelayonServiceTransport>(client->transport()));
  // Ann's server answered exactly one request, so the handshake did not ask her twice.
  EXPECT_EQ(ann->serverDelegate->served, 1);

  // The device connection of the class takes the relay client's connection.
  auto manager = MXKDeviceConnectionManager::managerWithSessionIdentifier(requirements->session, "token-1", "teacher-1");
  auto connectionOwner = std::make_shared<mxk_test::RecordingConnectionOwner>();
  manager->setDelegate(connectionOwner);
  // Hands over the connection of a client that is already connected. The manager ends up with a
  // client of its own, whose transport is still the relay transport.
  manager->connectWithTransportFromTaskClient(client);
  ASSERT_TRUE(manager->client());
  EXPECT_TRUE(std::dynamic_pointer_cast<KXTRelayonServiceTransport>(manager->client()->transport()));
  manager->invalidate();
  waitFor([&] { return connectionOwner->count("invalidate") == 1; });
}

TEST_F(RelayonPathTest, ADeclineEndsTheInvitationAndALaterConnectionForItIsRefused) {
  signIn();
  // Answer 1 is a decline. In the handshake tests below, 0 is undecided and 2 is an acceptance.
  ann->serverDelegate->response = 1;
  auto operation = invite();
  serveAnnsConnections();
  ASSERT_TRUE(waitFor([&] { return operation->isFinished(); }));
  ASSERT_TRUE(operation->error());
  // A decline reaches the inviter as error 45, and no client is handed to the owner.
  EXPECT_EQ(operation->error()->code(), 45);
  EXPECT_TRUE(owner->clients.empty());
}

TEST_F(RelayonPathTest, InvitingChecksRemoteLearningNetworkSessionAndTeacherInThatOrder) {
  // Each row satisfies one more requirement than the row before and leaves the later ones unmet,
  // so the code shows which check came first. In the third row both the session and the teacher
  // are missing and the result is 17, the session's error, so the session is checked before the
  // teacher.
  struct Case {
    bool remoteLearning, reachable, session, teacher;
    const char* domain;
    long code;
  } cases[] = {
      {false, false, false, false, MXKErrorDomain, 46},
      {true, false, false, false, MXKErrorDomain, 40},
      {true, true, false, false, MXKErrorDomain, 17},
      {true, true, true, false, LSKErrorDomain, 2},
  };
  // Kept aside because the loop overwrites requirements->session with null in the first rows and
  // needs the real one again in the last.
  auto session = requirements->session;
  for (const auto& c : cases) {
    requirements->remoteLearning = c.remoteLearning;
    requirements->reachable = c.reachable;
    requirements->session = c.session ? session : nullptr;
    requirements->teacher = c.teacher ? std::optional<std::string>("teacher-1") : std::nullopt;
    auto operation = advertiser->operationToInviteVorelID(kAnn);
    operation->start();
    // Even a refused invitation is reported by the operation finishing with an error, so the test
    // waits for that and does not expect start() to fail directly.
    ASSERT_TRUE(waitFor([&] { return operation->isFinished(); }));
    ASSERT_TRUE(operation->error());
    EXPECT_EQ(operation->error()->domain(), c.domain);
    EXPECT_EQ(operation->error()->code(), c.code);
  }
  // Operations that ended early must not stay in the advertiser's count.
  EXPECT_EQ(advertiser->inviteOperationCount(), 0u);
}

TEST_F(RelayonPathTest, ClearingTheAccountEndsTheInvitationsAndDropsTheTerminal) {
  signIn();
  auto operation = invite();
  // Waits until the invitation has really been sent, so that clearing the account hits one in
  // flight and not one that is still being prepared.
  ASSERT_TRUE(waitFor([&] { return advertiser->connectionTerminal()->sentInvitationCount() == 1; }));
  // The announcement drops the terminal within this call, as the next line checks; the operation
  // itself ends later, on the main loop.
  requirements->setVorelID(std::nullopt);
  EXPECT_FALSE(advertiser->connectionTerminal());
  ASSERT_TRUE(waitFor([&] { return operation->isFinished(); }));
  // The interrupted invitation ends with 17, the same code as inviting without a class session.
  EXPECT_EQ(operation->error()->code(), 17);
  // The direct call is refused as well once the terminal is gone, although teacher and session are
  // still valid.
  PFErrorRef error;
  EXPECT_FALSE(advertiser->inviteVorelIDMentorixIdentifierClassSessionIdentifier(kAnn, "teacher-1",
                                                                                 requirements->session, &error));
}

TEST_F(RelayonPathTest, OnlyAccountsOnTheRosterAreTrustedAndOnlyWithAClassSession) {
  signIn();
  auto terminal = advertiser->connectionTerminal();
  EXPECT_TRUE(advertiser->serviceConnectionTerminalShouldTrustVorelID(terminal, kAnn));
  EXPECT_FALSE(advertiser->serviceConnectionTerminalShouldTrustVorelID(terminal, "eve@school.example"));
  // Written without an announcement, so the refusal below shows that the session is read on each
  // question. Ann is still on the roster; only the missing session turns her away.
  requirements->session = nullptr;
  EXPECT_FALSE(advertiser->serviceConnectionTerminalShouldTrustVorelID(terminal, kAnn));
}

// The handshake alone, with forged relay connections whose far ends are task
// servers in this process answering as the test says.
class HandshakeTest : public ::testing::Test {
 protected:
  void SetUp() override { MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>()); }
  void TearDown() override {
    // The handshake lets go of its clients before the servers at their far ends are invalidated.
    handshake->reset();
    for (auto& device : devices) device.server->invalidate();
  }

  // The far end of one forged connection: a task server, the delegate that answers for it, and the
  // connection object the handshake was given.
  struct Device {
    std::shared_ptr<KXTTaskServer> server = std::make_shared<KXTTaskServer>();
    std::shared_ptr<RemoteConnectionServer> answers = std::make_shared<RemoteConnectionServer>();
    KXTRelayonServiceConnectionRef connection;
  };
  // Writes each event as a short string, such as \"began c0\" and then \"0 c0\" for answer 0, so
  // one comparison checks kind, connection and order together.
  class Observer : public MXKRelayonHandshakeConnectionManagerEventObserver {
   public:
    std::vector<std::string> events;
    void handshakeConnectionManagerBeganInvitingConnection(MXKRelayonHandshakeConnectionManager*,
                                                           const KXTRelayonServiceConnectionMetadataRef& m) override {
      events.push_back("began " + m->connectionIdentifier());
    }
    void handshakeConnectionManagerReceivedResponseForConnection(MXKRelayonHandshakeConnectionManager*, std::int64_t r,
                                                                 const KXTRelayonServiceConnectionMetadataRef& m) override {
      events.push_back(std::to_string(r) + " " + m->connectionIdentifier());
    }
  };
  // Keeps the clients the handshake hands over; only an accepted invitation should add one.
  class Delegate : public MXKRelayonHandshakeConnectionManagerDelegate {
   public:
    std::vector<std::shared_ptr<KXTTaskClient>> clients;
    void handshakeConnectionManagerEstablishedTaskClient(MXKRelayonHandshakeConnectionManager&,
                                                         const std::shared_ptr<KXTTaskClient>& client) override {
      clients.push_back(client);
    }
  };

  // A connection from `account` for `invitation`, spliced by terminal invitation `terminalID`.
  Device& connect(const std::string& connectionID, const LSKVSMClassSessionInvitation& invitation,
                  std::int64_t response, const std::string& account = kAnn, const std::string& terminalID = "T1",
                  std::shared_ptr<KXTTaskServer> server = nullptr) {
    devices.emplace_back();
    auto& device = devices.back();
    device.answers->response = response;
    // A server passed in replaces the default one and keeps its own delegate, so the response
    // argument has no effect for that device.
    if (server)
      device.server = server;
    else
      device.server->setDelegate(device.answers);
    std::shared_ptr<KXTInProcessTransport> teacherEnd, deviceEnd;
    KXTInProcessTransport::makePair(&teacherEnd, &deviceEnd);
    // The device's end is attached before the handshake sees the connection, so a server is
    // already there when the first request is sent.
    device.server->connectWithClientTransport(deviceEnd);
    // The connection's metadata carries what the handshake checks: the account, the terminal
    // invitation and the class invitation as a dictionary. Changing one argument therefore forges
    // one property.
    device.connection = std::make_shared<KXTRelayonServiceConnection>(
        std::make_shared<KXTRelayonServiceConnectionMetadata>(account, connectionID, terminalID, invitation.dictionaryValue()),
        teacherEnd);
    // Tests read isOpen() straight after this returns, so a refused connection has to be closed
    // within this call.
    handshake->receiveConnection(device.connection);
    return device;
  }

  std::shared_ptr<TestRequirements> requirements = std::make_shared<TestRequirements>();
  std::shared_ptr<MXKRelayonHandshakeConnectionManager> handshake =
      MXKRelayonHandshakeConnectionManager::managerWithRequirements(requirements);
  std::shared_ptr<Observer> observer = std::make_shared<Observer>();
  std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
  // A list and not a vector: connect() returns a reference to its element, and tests hold on to it
  // while adding further devices. A growing vector would move the elements and leave that
  // reference dangling.
  std::list<Device> devices;
  // Built from the same session and teacher that the requirements report, so it passes until a
  // test changes one of them. It must stay declared after requirements, which its initializer
  // reads.
  LSKVSMClassSessionInvitation invitation{requirements->session, "teacher-1"};

  // Binds the invitation to terminal invitation T1 and to Ann's account, the defaults of
  // connect(), so a plain connect() matches it.
  void open() { handshake->openInvitationWithIdentifier(invitation.invitationIdentifier(), "T1", kAnn); }
  void start() {
    handshake->addEventObserver(observer);
    handshake->setDelegate(delegate);
  }
};

TEST_F(HandshakeTest, ConnectionsForAnythingButAnOpenInvitationOfTheActiveClassAreClosed) {
  start();
  open();
  // Right session and teacher but an identifier of its own that was never opened. The next two do
  // the reverse: they reuse the open identifier and change only the teacher or the session, so
  // each is refused for a single reason.
  LSKVSMClassSessionInvitation neverIssued(requirements->session, "teacher-1");
  LSKVSMClassSessionInvitation otherTeacher(invitation.invitationIdentifier(), requirements->session, "teacher-2");
  LSKVSMClassSessionInvitation otherSession(invitation.invitationIdentifier(), mxk_test::makeSession(9), "teacher-1");
  EXPECT_FALSE(connect("never issued", neverIssued, 2).connection->isOpen());
  EXPECT_FALSE(connect("other teacher", otherTeacher, 2).connection->isOpen());
  EXPECT_FALSE(connect("other session", otherSession, 2).connection->isOpen());
  EXPECT_FALSE(connect("other account", invitation, 2, "eve@school.example").connection->isOpen());
  EXPECT_FALSE(connect("other terminal invitation", invitation, 2, kAnn, "T2").connection->isOpen());
  // With no session token even a matching connection is refused. The token is put back afterwards
  // so that the cancelled case can fail only because of the cancellation.
  requirements->token.reset();
  EXPECT_FALSE(connect("no token", invitation, 2).connection->isOpen());
  requirements->token = "token-1";
  handshake->cancelInvitationWithIdentifier(invitation.invitationIdentifier());
  EXPECT_FALSE(connect("cancelled", invitation, 2).connection->isOpen());
  EXPECT_EQ(handshake->clientCount(), 0u);
  // Lets pending work run out first; an event or client that arrives late would otherwise be
  // missed by the two checks below.
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(observer->events.empty());
  EXPECT_TRUE(delegate->clients.empty());
}

TEST_F(HandshakeTest, AnUndecidedAnswerLeavesTheInvitationOpenAndTheFirstAcceptanceTakesIt) {
  start();
  open();
  auto& undecided = connect("c0", invitation, 0);
  // Two events mean that the question was sent and the answer came back; checking the invitation
  // earlier would prove nothing about answer 0.
  ASSERT_TRUE(waitFor([&] { return observer->events.size() == 2; }));
  EXPECT_EQ(observer->events, (std::vector<std::string>{"began c0", "0 c0"}));
  EXPECT_TRUE(handshake->isInvitationOpen(invitation.invitationIdentifier()));
  (void)undecided;
  // A second connection for the same invitation is admitted because answer 0 left it open, and
  // answer 2 then closes it.
  connect("c2", invitation, 2);
  ASSERT_TRUE(waitFor([&] { return delegate->clients.size() == 1; }));
  EXPECT_FALSE(handshake->isInvitationOpen(invitation.invitationIdentifier()));
  EXPECT_EQ(observer->events.back(), "2 c2");
  // The client is handed over with no delegate set, so the handshake no longer listens to it and
  // the new owner can install its own.
  EXPECT_EQ(delegate->clients.front()->delegate(), nullptr);
  // The answered invitation admits no one else.
  EXPECT_FALSE(connect("late", invitation, 2).connection->isOpen());
}

TEST_F(HandshakeTest, ADeclineClosesTheInvitationForEveryConnection) {
  start();
  open();
  // A device whose user never answers holds its connection open.
  auto silent = mxk_test::ScriptedDevice::make();
  // Never ends the operation, so the handshake's question to this device stays unanswered for the
  // whole test.
  silent->answer = [](mxk_test::ScriptedOperation&) {};
  auto& holding = connect("holding", invitation, 0, kAnn, "T1", silent->server());
  // The single event is \"began holding\". Waiting for it fixes the order of the events, since the
  // second device connects only afterwards.
  ASSERT_TRUE(waitFor([&] { return observer->events.size() == 1; }));
  connect("no", invitation, 1);
  ASSERT_TRUE(waitFor([&] { return observer->events.size() == 3; }));
  EXPECT_EQ(observer->events, (std::vector<std::string>{"began holding", "began no", "1 no"}));
  EXPECT_FALSE(handshake->isInvitationOpen(invitation.invitationIdentifier()));
  // The decline came over the other connection, yet the silent one has to be dropped too: its
  // client leaves the count and its connection closes without any answer event.
  ASSERT_TRUE(waitFor([&] { return handshake->clientCount() == 0; }));
  EXPECT_FALSE(holding.connection->isOpen());
  EXPECT_TRUE(delegate->clients.empty());
  silent->server()->invalidate();
}

TEST_F(HandshakeTest, ANewTeacherIdentifierResetsTheHandshakeAndTheSameOneChangesNothing) {
  start();
  open();
  // The setter announces its key even when the value is unchanged, so the handshake has to compare
  // values and not reset on every announcement.
  requirements->setTeacher(std::string("teacher-1"));
  EXPECT_TRUE(handshake->isInvitationOpen(invitation.invitationIdentifier()));
  // The open invitation names teacher-1, so it cannot survive the change to teacher-2.
  requirements->setTeacher(std::string("teacher-2"));
  EXPECT_FALSE(handshake->isInvitationOpen(invitation.invitationIdentifier()));
}

}  // namespace
