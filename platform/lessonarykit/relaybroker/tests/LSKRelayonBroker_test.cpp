// The broker's rules, driven frame by frame over in-process connections
// whose account the test names (as the TLS front does from the certificate):
// claims, routing, queues, flooding, joins and splices, and its time-outs on
// the manual clock.
#include <gtest/gtest.h>

#include <deque>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTInProcessTransport.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/relaybroker/tests/LSKRelayonTestSupport.h"

using namespace lsk_relay_test;
using Wire = LSKRelayonWireMessage;

namespace {

constexpr const char* kAnn = "vorelid:ann@school.example";
constexpr const char* kBob = "vorelid:bob@school.example";
constexpr const char* kTeacher = "vorelid:teacher@school.example";

// The far end of one connection to the broker.
class Peer {
 public:
  Peer(LSKRelayonBroker& broker, const std::string& account) {
    std::shared_ptr<KXTInProcessTransport> brokerEnd;
    KXTInProcessTransport::makePair(&mine_, &brokerEnd);
    // This end is opened before the broker gets the other, so a goodbye that comes straight away,
    // as for an unknown account, finds a handler. The handlers hold a bare pointer to this object,
    // so a Peer must stay where it was built.
    mine_->open([this](PFData frame) { frames.push_back(frame); }, [this](PFErrorRef) { ended = true; });
    broker.acceptTransportForAccount(brokerEnd, account);
  }
  ~Peer() { mine_->close(); }

  void send(const Wire& message) { mine_->sendFrame(*message.frameData()); }
  void sendRaw(PFData frame) { mine_->sendFrame(std::move(frame)); }
  // An empty claim leaves the account to the broker, which knows it from the connection; a claim
  // is passed to test that a false one is refused.
  void hello(const std::string& claim = "") {
    Wire m;
    m.type = Wire::Type::Hello;
    m.account = claim;
    send(m);
  }
  void join(const std::string& connection, const std::string& peer, const std::string& claim = "") {
    Wire m;
    m.type = Wire::Type::Join;
    m.connectionIdentifier = connection;
    m.peer = peer;
    m.account = claim;
    send(m);
  }
  // The sender is empty by default, and the receiver still sees the connection's account.
  // Identifiers start at 1, as the wire reader refuses 0.
  void message(std::uint64_t identifier, const std::string& to, const std::string& text, const std::string& from = "") {
    Wire m;
    m.type = Wire::Type::Send;
    m.messageIdentifier = identifier;
    m.to = to;
    m.from = from;
    m.body = {{"text", text}};
    send(m);
  }
  // The next frame read as a wire message (waits a bounded time for it).
  std::optional<Wire> next() {
    // Frames that came before the end are still handed out, so a goodbye followed by a close can
    // be read. The result is empty when the wait runs out, when the connection ended with nothing
    // left, or when the frame is no valid wire message.
    if (!PFRunMainLoopUntil([&] { return !frames.empty() || ended; }) || frames.empty()) return std::nullopt;
    PFData frame = frames.front();
    frames.pop_front();
    return Wire::messageWithFrameData(frame);
  }
  // Drops frames of other types on the way, such as the Accepted answers before a flooding
  // sender's goodbye. A test that cares about order or extra frames calls next() instead.
  std::optional<Wire> nextOfType(Wire::Type type) {
    while (auto m = next())
      if (m->type == type) return m;
    return std::nullopt;
  }
  bool waitForEnd() { return PFRunMainLoopUntil([&] { return ended; }); }

  std::deque<PFData> frames;
  bool ended = false;

 private:
  std::shared_ptr<KXTInProcessTransport> mine_;
};

// Fixture with three accounts of one certificate each. A test calls make() with the limits it
// wants before it builds a Peer; the peers, being locals of the test body, close before TearDown
// invalidates the broker.
class BrokerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"ann@school.example", "bob@school.example", "teacher@school.example"})
      accounts->addCertificateForAddress(makeIdentity(name)->certificate(), addressOf(name));
  }
  void make(LSKRelayonBroker::Limits limits = LSKRelayonBroker::Limits()) {
    broker = std::make_shared<LSKRelayonBroker>(accounts, limits);
  }
  void TearDown() override {
    if (broker) broker->invalidate();
  }
  // -1 stands for no goodbye received. It cannot be mistaken for a real code, as the wire reader
  // refuses negative ones.
  static long goodbyeCode(Peer& peer) {
    auto goodbye = peer.nextOfType(Wire::Type::Goodbye);
    return goodbye ? goodbye->code : -1;
  }

  // Declared first so that it is in place before the broker is made and outlives it; the broker's
  // time-outs move only when a test advances this clock.
  PFScopedManualClock clock;
  std::shared_ptr<LSKRelayonBrokerAccountTable> accounts = std::make_shared<LSKRelayonBrokerAccountTable>();
  std::shared_ptr<LSKRelayonBroker> broker;
};

TEST_F(BrokerTest, DeliversOnlyToTheNamedAccountUnderTheAuthenticatedSender) {
  make();
  Peer ann(*broker, kAnn), annTablet(*broker, kAnn), bob(*broker, kBob), teacher(*broker, kTeacher);
  for (Peer* peer : {&ann, &annTablet, &bob, &teacher}) {
    peer->hello();
    ASSERT_TRUE(peer->nextOfType(Wire::Type::Welcome));
  }
  teacher.message(1, kAnn, "hello");
  auto accepted = teacher.next();
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->type, Wire::Type::Accepted);
  EXPECT_EQ(accepted->messageIdentifier, 1u);
  // Every device of the account, and no one else.
  for (Peer* device : {&ann, &annTablet}) {
    auto delivered = device->next();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->type, Wire::Type::Deliver);
    EXPECT_EQ(delivered->from, kTeacher);
    EXPECT_EQ(*delivered->body.at("text").stringValue(), "hello");
  }
  // Run what is still pending, so that an empty list means nothing was sent to bob, not that it is
  // yet to come.
  PFRunLoop::main().runPending();
  EXPECT_TRUE(bob.frames.empty());

  // A claimed sender that is not the connection's account is refused; the
  // message goes nowhere.
  bob.message(2, kAnn, "from the teacher, honest", kTeacher);
  auto refused = bob.next();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->type, Wire::Type::Refused);
  EXPECT_EQ(refused->code, LSKErrorRelayonRefused);
  // To an account the broker does not know: refused too.
  bob.message(3, "vorelid:nobody@school.example", "x");
  refused = bob.next();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, LSKErrorRelayonAccountUnknown);
  PFRunLoop::main().runPending();
  EXPECT_TRUE(ann.frames.empty());
}

TEST_F(BrokerTest, AConnectionCannotClaimAnotherAccount) {
  make();
  Peer bob(*broker, kBob);
  bob.hello(kAnn);
  EXPECT_EQ(goodbyeCode(bob), LSKErrorRelayonRefused);
  EXPECT_TRUE(bob.waitForEnd());
  EXPECT_EQ(broker->sessionCountForAccount(kAnn), 0u);

  Peer bobJoining(*broker, kBob);
  bobJoining.join("C-1", kTeacher, kAnn);
  EXPECT_EQ(goodbyeCode(bobJoining), LSKErrorRelayonRefused);
  EXPECT_EQ(broker->waitingJoinCount(), 0u);

  // An account the table does not hold gets nothing at all.
  Peer stranger(*broker, "vorelid:mallory@else.example");
  // No hello is sent: the account is checked when the connection is handed over, so the goodbye
  // comes by itself.
  EXPECT_EQ(goodbyeCode(stranger), LSKErrorRelayonAccountUnknown);

  // Anything but a well-formed first frame ends the connection.
  Peer garbage(*broker, kBob);
  garbage.sendRaw(PFData{'b', 'p', 'l', 'i', 's', 't'});
  EXPECT_EQ(goodbyeCode(garbage), LSKErrorRelayonRefused);
  Peer early(*broker, kBob);
  early.message(1, kAnn, "before hello");
  EXPECT_EQ(goodbyeCode(early), LSKErrorRelayonRefused);
}

// Ann has no session, so messages to her wait. With room for 2, the first two are accepted and the
// third is refused: a full queue turns away the newcomer and keeps what it holds.
TEST_F(BrokerTest, QueuesForAnOfflineAccountAreCappedAndExpire) {
  LSKRelayonBroker::Limits limits;
  limits.queuedMessagesPerAccount = 2;
  limits.queuedMessageLifetime = 100;
  make(limits);
  Peer teacher(*broker, kTeacher);
  teacher.hello();
  ASSERT_TRUE(teacher.nextOfType(Wire::Type::Welcome));
  teacher.message(1, kAnn, "one");
  teacher.message(2, kAnn, "two");
  teacher.message(3, kAnn, "three");
  std::vector<std::pair<Wire::Type, long>> answers;
  for (int i = 0; i < 3; ++i) {
    auto answer = teacher.next();
    ASSERT_TRUE(answer);
    answers.emplace_back(answer->type, answer->code);
  }
  EXPECT_EQ(answers[0].first, Wire::Type::Accepted);
  EXPECT_EQ(answers[1].first, Wire::Type::Accepted);
  EXPECT_EQ(answers[2], std::make_pair(Wire::Type::Refused, long(LSKErrorRelayonQueueFull)));
  EXPECT_EQ(broker->queuedMessageCountForAccount(kAnn), 2u);

  // Old messages make room once their lifetime has passed.
  clock.advance(101);
  teacher.message(4, kAnn, "four");
  auto accepted = teacher.next();
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->type, Wire::Type::Accepted);
  EXPECT_EQ(broker->queuedMessageCountForAccount(kAnn), 1u);

  // The account's first device gets what waited, after its welcome.
  Peer ann(*broker, kAnn);
  ann.hello();
  ASSERT_TRUE(ann.nextOfType(Wire::Type::Welcome));
  auto delivered = ann.next();
  ASSERT_TRUE(delivered);
  EXPECT_EQ(*delivered->body.at("text").stringValue(), "four");
  EXPECT_EQ(broker->queuedMessageCountForAccount(kAnn), 0u);
}

// Three messages may go at once and the clock stands still, so no allowance comes back: the first
// three messages use it up and the fourth cuts the account off.
TEST_F(BrokerTest, AFloodingAccountIsCutOffForAWhile) {
  LSKRelayonBroker::Limits limits;
  limits.messageBurst = 3;
  limits.messagesPerSecond = 1;
  limits.cutOffDuration = 60;
  make(limits);
  Peer bob(*broker, kBob), bobTablet(*broker, kBob), ann(*broker, kAnn);
  for (Peer* peer : {&bob, &bobTablet, &ann}) {
    peer->hello();
    ASSERT_TRUE(peer->nextOfType(Wire::Type::Welcome));
  }
  for (std::uint64_t i = 1; i <= 4; ++i) bob.message(i, kAnn, "spam");
  EXPECT_EQ(goodbyeCode(bob), LSKErrorRelayonAccountCutOff);
  // Every session of the account goes, and no new one comes while cut off.
  EXPECT_EQ(goodbyeCode(bobTablet), LSKErrorRelayonAccountCutOff);
  EXPECT_TRUE(broker->isAccountCutOff(kBob));
  Peer again(*broker, kBob);
  EXPECT_EQ(goodbyeCode(again), LSKErrorRelayonAccountCutOff);
  // Others are not touched.
  EXPECT_EQ(broker->sessionCountForAccount(kAnn), 1u);
  // The three messages sent within the allowance still arrive. Pending work is run after the wait
  // so that a fourth delivery, if there were one, would be counted.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return ann.frames.size() >= 3; }));
  PFRunLoop::main().runPending();
  int delivered = 0;
  for (const PFData& frame : ann.frames) delivered += Wire::messageWithFrameData(frame)->type == Wire::Type::Deliver;
  EXPECT_EQ(delivered, 3);

  clock.advance(61);
  EXPECT_FALSE(broker->isAccountCutOff(kBob));
  Peer later(*broker, kBob);
  later.hello();
  EXPECT_TRUE(later.nextOfType(Wire::Type::Welcome));
}

TEST_F(BrokerTest, JoinsPairOnlyTheTwoNamedAccountsAndSpliceTheirFrames) {
  make();
  Peer teacher(*broker, kTeacher), mallory(*broker, kBob);
  // Held by pointer so the test can destroy ann's end midway and watch the teacher's. The
  // reference must not be used after that.
  auto annPeer = std::make_unique<Peer>(*broker, kAnn);
  Peer& ann = *annPeer;
  teacher.join("C-1", kAnn);
  PFRunLoop::main().runPending();
  EXPECT_EQ(broker->waitingJoinCount(), 1u);
  // Another account may not take the other end.
  mallory.join("C-1", kTeacher);
  EXPECT_EQ(goodbyeCode(mallory), LSKErrorRelayonRefused);
  EXPECT_EQ(broker->waitingJoinCount(), 1u);

  ann.join("C-1", kTeacher);
  auto spliced = teacher.next();
  ASSERT_TRUE(spliced);
  EXPECT_EQ(spliced->type, Wire::Type::Spliced);
  EXPECT_EQ(spliced->peer, kAnn);
  ASSERT_TRUE(ann.nextOfType(Wire::Type::Spliced));
  EXPECT_EQ(broker->spliceCount(), 1u);

  // From now on frames pass untouched, whatever they hold.
  teacher.sendRaw(PFData{1, 2, 3});
  ann.sendRaw(PFData{9});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !ann.frames.empty() && !teacher.frames.empty(); }));
  EXPECT_EQ(ann.frames.front(), (PFData{1, 2, 3}));
  EXPECT_EQ(teacher.frames.front(), (PFData{9}));

  // One end going ends the other.
  annPeer.reset();
  EXPECT_TRUE(teacher.waitForEnd());
  EXPECT_EQ(broker->spliceCount(), 0u);
}

TEST_F(BrokerTest, JoinsAndHellosWaitABoundedTime) {
  LSKRelayonBroker::Limits limits;
  limits.joinTimeout = 30;
  limits.helloTimeout = 10;
  limits.sessionsPerAccount = 1;
  make(limits);
  Peer teacher(*broker, kTeacher);
  teacher.join("C-2", kAnn);
  // The broker has to take the join first: its 30 seconds count from then, and until then the
  // connection is under the 10-second wait for a first frame. Being open at 29 seconds shows that
  // the shorter wait no longer applies; one more second reaches 30 and ends it.
  PFRunLoop::main().runPending();
  clock.advance(29);
  EXPECT_FALSE(teacher.ended);
  clock.advance(1);
  EXPECT_EQ(goodbyeCode(teacher), LSKErrorTimedOut);
  EXPECT_EQ(broker->waitingJoinCount(), 0u);

  Peer silent(*broker, kAnn);
  // The clock has already moved 30 seconds, but this connection's 10 seconds count from its own
  // arrival.
  clock.advance(10);
  EXPECT_EQ(goodbyeCode(silent), LSKErrorTimedOut);

  Peer first(*broker, kAnn), second(*broker, kAnn);
  first.hello();
  ASSERT_TRUE(first.nextOfType(Wire::Type::Welcome));
  second.hello();
  EXPECT_EQ(goodbyeCode(second), LSKErrorRelayonRefused);
  EXPECT_EQ(broker->sessionCountForAccount(kAnn), 1u);
}

TEST(LSKRelayonWireMessage, ReadsOnlyWellFormedFrames) {
  Wire send;
  send.type = Wire::Type::Send;
  send.messageIdentifier = 7;
  send.to = kAnn;
  send.body = {{"k", PFValue::Dictionary{{"nested", 1}}}};
  auto back = Wire::messageWithFrameData(*send.frameData());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->messageIdentifier, 7u);
  EXPECT_EQ(back->body, send.body);

  // Encodes a dictionary directly, without the wire class's writer, so a case can hold what a Wire
  // object cannot express, such as an unknown type name.
  auto frame = [](PFValue::Dictionary d) {
    return *PFPropertyList::dataWithPropertyList(PFValue(std::move(d)), PFPropertyListFormat::Binary);
  };
  const PFValue::Dictionary body{{"k", 1}};
  // A new case should be well-formed apart from the fault it is named for, or it may be refused
  // for another reason and prove nothing. The XML case holds a valid version 1 hello, so only its
  // encoding is wrong. 2^53 + 1 is the first whole number a double cannot hold.
  const std::vector<std::pair<const char*, PFData>> refused = {
      {"no type", frame({{"account", kAnn}})},
      {"unknown type", frame({{"type", "teleport"}})},
      {"hello of another version", frame({{"type", "hello"}, {"version", 2}})},
      {"address with a space", frame({{"type", "welcome"}, {"account", "vorelid:a b"}})},
      {"address too long", frame({{"type", "welcome"}, {"account", std::string(257, 'a')}})},
      {"message identifier 0", frame({{"type", "send"}, {"messageIdentifier", 0}, {"to", kAnn}, {"body", body}})},
      {"message identifier past 2^53",
       frame({{"type", "send"}, {"messageIdentifier", (std::int64_t(1) << 53) + 1}, {"to", kAnn}, {"body", body}})},
      {"message identifier as text", frame({{"type", "accepted"}, {"messageIdentifier", "1"}})},
      {"body not a dictionary", frame({{"type", "deliver"}, {"from", kAnn}, {"to", kBob}, {"body", "x"}})},
      {"join with a bad identifier",
       frame({{"type", "join"}, {"version", 1}, {"connectionIdentifier", "../1"}, {"peer", kAnn}})},
      {"negative code", frame({{"type", "goodbye"}, {"code", -1}})},
      {"reason too long", frame({{"type", "goodbye"}, {"code", 1}, {"reason", std::string(1025, 'r')}})},
      {"XML instead of binary",
       *PFPropertyList::dataWithPropertyList(PFValue(PFValue::Dictionary{{"type", "hello"}, {"version", 1}}),
                                             PFPropertyListFormat::XML)},
      {"not a property list", PFData{'h', 'e', 'l', 'l', 'o'}},
      {"too large", PFData(Wire::kMaximumFrameBytes + 1, 0)},
  };
  for (const auto& [what, data] : refused) EXPECT_FALSE(Wire::messageWithFrameData(data)) << what;
}

TEST(LSKRelayonBrokerAccountTable, ReadsAWholeFileOrNothing) {
  PFTestHome home;
  auto ann = makeIdentity("member: ann");
  auto bob = makeIdentity("member: bob");
  // Each call replaces the same file, so a table must be read before the next call.
  auto write = [&](const PFValue::Dictionary& entries) {
    const std::string path = home.path() + "/accounts.plist";
    auto data = PFPropertyList::dataWithPropertyList(PFValue(entries), PFPropertyListFormat::XML);
    EXPECT_TRUE(PFFileManager::defaultManager().writeDataAtomically(*data, path));
    return path;
  };
  PFErrorRef error;
  // Ann's key is a mixed-case ID without the prefix and comes out as the lower-case address; bob's
  // is already an address and is kept.
  auto table = LSKRelayonBrokerAccountTable::tableWithContentsOfFile(
      write({{"Ann@School.example", PFValue::array({PFValue(ann->certificate()->dataRepresentation())})},
             {"vorelid:bob@school.example", PFValue::array({PFValue(bob->certificate()->dataRepresentation())})}}),
      &error);
  ASSERT_NE(table, nullptr) << error->verboseDescription();
  EXPECT_EQ(table->addressForCertificateFingerprint(ann->certificate()->fingerprint()), "vorelid:ann@school.example");
  EXPECT_EQ(table->addressForCertificateFingerprint(bob->certificate()->fingerprint()), "vorelid:bob@school.example");

  const PFValue annList = PFValue::array({PFValue(ann->certificate()->dataRepresentation())});
  // In the case of one certificate under two accounts, both entries are valid on their own;
  // whichever is read second fails, because the certificate is already taken.
  const std::vector<std::pair<const char*, PFValue::Dictionary>> refused = {
      {"no list", {{"ann@school.example", ann->certificate()->dataRepresentation()}}},
      {"empty list", {{"ann@school.example", PFValue::Array{}}}},
      {"not a certificate", {{"ann@school.example", PFValue::array({PFValue(PFData{1, 2})})}}},
      {"one certificate, two accounts", {{"ann@school.example", annList}, {"bob@school.example", annList}}},
      {"no account", {{"  ", annList}}},
  };
  for (const auto& [what, entries] : refused) {
    // Cleared each round, or an error left from the case before would satisfy the check below.
    error = nullptr;
    EXPECT_EQ(LSKRelayonBrokerAccountTable::tableWithContentsOfFile(write(entries), &error), nullptr) << what;
    EXPECT_NE(error, nullptr) << what;
  }
}

}  // namespace
