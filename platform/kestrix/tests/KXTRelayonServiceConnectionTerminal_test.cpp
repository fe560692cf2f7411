// Two relay connection terminals over an in-memory relay: invitations both
// ways, acceptance, declines, time-outs on the manual clock, and a task round
// trip over the spliced connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTInProcessTransport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRelayonServiceConnectionTerminal.h"
#include "platform/kestrix/KXTRelayonServiceTransport.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/kestrix/KXTTaskResultObject.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/kestrix/tests/KXTRecordingTerminalDelegate.h"

// A request with one string. The base class encodes its own fields first and "text" is added to
// them, and the decoding constructor reads them back in the same order.
class RelayEchoRequest : public KXTTaskRequest {
 public:
  explicit RelayEchoRequest(std::string text) : text(std::move(text)) {}
  // A missing "text" becomes an empty string instead of failing the decoding.
  explicit RelayEchoRequest(PFCoder& coder) : KXTTaskRequest(coder), text(coder.decodeStringForKey("text").value_or("")) {}
  void encodeWithCoder(PFCoder& coder) const override {
    KXTTaskRequest::encodeWithCoder(coder);
    coder.encodeValue(text, "text");
  }
  // Names the class that the result may have; the string must match the name registered for
  // RelayEchoResult below.
  std::string whitelistedClassForResultObject() const override { return "RelayEchoResult"; }
  std::string text;
};

class RelayEchoResult : public KXTTaskResultObject {
 public:
  explicit RelayEchoResult(std::string text) : text(std::move(text)) {}
  explicit RelayEchoResult(PFCoder& coder) : KXTTaskResultObject(coder), text(coder.decodeStringForKey("text").value_or("")) {}
  void encodeWithCoder(PFCoder& coder) const override { coder.encodeValue(text, "text"); }
  std::string text;
};

// Both classes cross the connection in encoded form, so the decoding side has to find them by
// name.
PF_REGISTER_CLASS(RelayEchoRequest, KXTTaskRequest);
PF_REGISTER_CLASS(RelayEchoResult, KXTTaskResultObject);

namespace {

// Accounts are compared in lower case; messages and joins are matched here
// the way the relay service does it.
class InMemoryRelay : public KXTRelayonPrimitives, public std::enable_shared_from_this<InMemoryRelay> {
 public:
  // One entry for each sendMessage call, written before delivery is tried, so refused messages are
  // listed too.
  struct Sent {
    std::string from, to;
    PFValue::Dictionary message;
  };
  std::vector<Sent> sent;
  // Matched against the destination as passed, so entries must be in lower case, as the terminals
  // send it.
  std::set<std::string> unreachable;  // accounts the relay refuses to deliver to

  std::optional<std::string> canonicalVorelID(const std::string& vorelID) const override {
    if (vorelID.empty()) return std::nullopt;
    std::string text = vorelID;
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
  }
  // One handler is kept per account; observing the same account again replaces the earlier one.
  PFCancelableRef observeMessagesForVorelID(const std::string& vorelID, MessageHandler handler) override {
    observers[vorelID] = std::move(handler);
    // The weak reference lets the cancelable outlive the relay: cancelling after the relay has
    // gone does nothing.
    return PFMakeCancelable([weak = weak_from_this(), vorelID] {
      if (auto self = weak.lock()) self->observers.erase(vorelID);
    });
  }
  // Success or failure is settled at the call, but completion and delivery wait for a later turn
  // of the main loop, so the sender is not re-entered from its own send. The sender hears the
  // outcome first, then the destination gets the message. The receiver is looked up only at
  // delivery: an account that nobody observes loses the message, although its sender was told of
  // no error.
  PFCancelableRef sendMessage(const PFValue::Dictionary& message, const std::string& destination,
                              const std::string& source, SendCompletion completion) override {
    sent.push_back({source, destination, message});
    auto self = shared_from_this();
    PFErrorRef error = unreachable.count(destination) ? KXTErrorWithCodeAndUserInfo(KXTErrorMessageFailed) : nullptr;
    PFRunLoop::main().performBlock([self, message, destination, source, completion, error] {
      // The completion is optional; tests that inject messages pass nullptr.
      if (completion) completion(error);
      if (error) return;
      auto it = self->observers.find(destination);
      if (it != self->observers.end()) it->second(message, source);
    });
    return PFMakeExplicitCancelable([] {});
  }
  // Pairs two joins that carry the same connection identifier. The first is parked in `waiting`;
  // the second takes it out and both get one end of an in-process transport pair. For example, the
  // teacher joins with source teacher and destination ann, the student with source ann and
  // destination teacher, and the two expectations check that these mirror each other.
  PFCancelableRef openConnection(const std::string& connectionIdentifier, const std::string& source,
                                 const std::string& destination, ConnectionCompletion completion) override {
    ++joins;
    auto it = waiting.find(connectionIdentifier);
    if (it == waiting.end()) {
      waiting[connectionIdentifier] = {source, destination, std::move(completion)};
      return PFMakeExplicitCancelable([] {});
    }
    // Moved out before the erase, which destroys the map entry and its completion.
    Join first = std::move(it->second);
    waiting.erase(it);
    EXPECT_EQ(first.source, destination);
    EXPECT_EQ(first.destination, source);
    std::shared_ptr<KXTInProcessTransport> a, b;
    KXTInProcessTransport::makePair(&a, &b);
    // Posted, so the second caller has openConnection's return value before its completion runs.
    // The earlier joiner is told first.
    PFRunLoop::main().performBlock([a, b, firstCompletion = std::move(first.completion), completion] {
      firstCompletion(a, nullptr);
      completion(b, nullptr);
    });
    return PFMakeExplicitCancelable([] {});
  }

  // Counts calls, not pairs: an accepted invitation makes two, and 0 shows that neither side tried
  // to connect.
  std::size_t joins = 0;

 private:
  struct Join {
    std::string source, destination;
    ConnectionCompletion completion;
  };
  std::map<std::string, MessageHandler> observers;
  // Joins that still lack their other half, by connection identifier.
  std::map<std::string, Join> waiting;
};

using RecordingTerminalDelegate = KXTRecordingTerminalDelegate;

class EchoServer : public KXTTaskServerDelegate {
 public:
  class Operation : public KXTTaskOperation {
   public:
    using KXTTaskOperation::KXTTaskOperation;
    // Ends the operation from the main thread. The posted block holds a shared reference, so the
    // operation lives until it has answered.
    void main() override {
      auto self = sharedAs<Operation>();
      PFRunLoop::main().performBlock([self] {
        // The static cast relies on the delegate below, which makes an Operation only after a
        // dynamic cast to RelayEchoRequest has succeeded.
        auto& request = static_cast<RelayEchoRequest&>(*self->request());
        self->endOperationWithResultObject(std::make_shared<RelayEchoResult>("echo " + request.text));
      });
    }
  };
  std::shared_ptr<KXTTaskOperation> serverClientSessionOperationForRequest(const std::shared_ptr<KXTTaskServer>&,
                                                                           const std::shared_ptr<KXTTaskSession>&,
                                                                           const std::shared_ptr<KXTTaskRequest>& request,
                                                                           PFErrorRef*) override {
    // Any other request type gets no operation, and the error argument is left untouched.
    if (!std::dynamic_pointer_cast<RelayEchoRequest>(request)) return nullptr;
    return std::make_shared<Operation>(request);
  }
};

// Two terminals on one relay, each with a recording delegate, under a manual clock: time moves
// only when a test advances it, while messages move only when the main loop runs. A test therefore
// often needs both, first the clock to make a timer fire and then the loop to carry what the timer
// sent.
class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    relay = std::make_shared<InMemoryRelay>();
    teacher = std::make_shared<KXTRelayonServiceConnectionTerminal>(relay, nullptr, "Teacher@School.example");
    student = std::make_shared<KXTRelayonServiceConnectionTerminal>(relay, nullptr, "ann@school.example");
    teacher->setDelegate(teacherDelegate);
    student->setDelegate(studentDelegate);
    // Lower case, since the delegate compares exactly and the terminals ask about canonical
    // accounts. Set before resume(), after which invitations can arrive.
    teacherDelegate->trusted = {"ann@school.example"};
    studentDelegate->trusted = {"teacher@school.example"};
    teacher->resume();
    student->resume();
    // Resuming is reported through the loop, so each test begins only after both sides have told
    // their delegate.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacherDelegate->resumes == 1 && studentDelegate->resumes == 1; }));
  }
  void drain() { PFRunLoop::main().runPending(); }

  PFScopedManualClock clock;
  std::shared_ptr<InMemoryRelay> relay;
  std::shared_ptr<RecordingTerminalDelegate> teacherDelegate = std::make_shared<RecordingTerminalDelegate>();
  std::shared_ptr<RecordingTerminalDelegate> studentDelegate = std::make_shared<RecordingTerminalDelegate>();
  std::shared_ptr<KXTRelayonServiceConnectionTerminal> teacher, student;
};

TEST_F(TerminalTest, AnAcceptedInvitationSplicesAConnectionThatCarriesARequest) {
  // Invites in capitals a terminal that was created in lower case; the message arrives only
  // because the account is made canonical before the relay looks up its observer.
  const std::string invitation = teacher->inviteVorelIDToConnectUserInfo("ANN@school.example", {{"class", "Algebra"}});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacherDelegate->connections.size() == 1 && studentDelegate->connections.size() == 1; }));

  // The invited side saw the inviting account and the invitation's user info.
  ASSERT_EQ(studentDelegate->asked.size(), 1u);
  // On the invited side the metadata's destination is the inviter: each end names the other party.
  EXPECT_EQ(studentDelegate->asked[0]->destinationVorelID(), "teacher@school.example");
  EXPECT_EQ(studentDelegate->asked[0]->invitationIdentifier(), invitation);
  EXPECT_EQ(*studentDelegate->asked[0]->userInfo().at("class").stringValue(), "Algebra");
  // Both ends name the same connection; the inviter's metadata carries its own user info.
  const auto& mine = teacherDelegate->connections[0]->metadata();
  EXPECT_EQ(mine->destinationVorelID(), "ann@school.example");
  EXPECT_EQ(mine->connectionIdentifier(), studentDelegate->connections[0]->metadata()->connectionIdentifier());
  EXPECT_EQ(*mine->userInfo().at("class").stringValue(), "Algebra");

  // The student serves, the teacher asks, over the two relay transports.
  auto server = std::make_shared<KXTTaskServer>();
  auto serverDelegate = std::make_shared<EchoServer>();
  server->setDelegate(serverDelegate);
  auto studentTransport = std::make_shared<KXTRelayonServiceTransport>(studentDelegate->connections[0]);
  server->connectWithClientTransport(studentTransport);
  auto teacherTransport = std::make_shared<KXTRelayonServiceTransport>(teacherDelegate->connections[0]);
  // The pointer is first widened to the base type so that the cast is decided at run time; the
  // relay transport must not pass for a KXTRemoteTransport.
  EXPECT_EQ(std::dynamic_pointer_cast<KXTRemoteTransport>(std::shared_ptr<KXTTransport>(teacherTransport)), nullptr);
  EXPECT_EQ(teacherTransport->name(), "relayon:" + mine->connectionIdentifier());
  auto client = std::make_shared<KXTTaskClient>();
  client->connectWithTransport(teacherTransport);
  auto operation = client->prepareTaskOperationForRequest(std::make_shared<RelayEchoRequest>("hello"));
  // The request starts on a worker while both ends of the connection live in this process, so the
  // loop run below serves client and server alike until the answer is back.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  // The text after << is evaluated only if the assertion fails, and then the error is not null.
  ASSERT_EQ(operation->error(), nullptr) << operation->error()->verboseDescription();
  auto result = std::dynamic_pointer_cast<RelayEchoResult>(operation->resultObject());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->text, "echo hello");
  client->invalidate();
}

TEST_F(TerminalTest, ADeclineReachesTheInviterAsARejectionAndTheInvitationStaysOpen) {
  // Declines as soon as it is asked, so the answer travels back without the clock being moved.
  studentDelegate->answer = RecordingTerminalDelegate::Answer::Decline;
  const std::string invitation = teacher->inviteVorelIDToConnectUserInfo("ann@school.example", {});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacherDelegate->rejections.size() == 1; }));
  EXPECT_EQ(teacherDelegate->rejections[0].first->invitationIdentifier(), invitation);
  EXPECT_EQ(teacherDelegate->rejections[0].first->destinationVorelID(), "ann@school.example");
  EXPECT_TRUE(KXTIsErrorWithCode(teacherDelegate->rejections[0].second, KXTErrorRelayonInvitationDeclined));
  EXPECT_TRUE(teacherDelegate->connections.empty());
  // No joins: a declined invitation must not lead either side to open a connection.
  EXPECT_EQ(relay->joins, 0u);
  // Another device of the account may still accept.
  EXPECT_EQ(teacher->sentInvitationCount(), 1u);
  // Withdrawing the invitation by its identifier is what brings the count from 1 to 0 here, since
  // the decline left it open.
  teacher->cancelInvitationWithIdentifier(invitation);
  EXPECT_EQ(teacher->sentInvitationCount(), 0u);
}

TEST_F(TerminalTest, AnUnansweredInvitationTimesOutOnBothSides) {
  // The question is recorded but left open, so only the clock can end the invitation.
  studentDelegate->answer = RecordingTerminalDelegate::Answer::Never;
  teacher->inviteVorelIDToConnectUserInfo("ann@school.example", {});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return studentDelegate->pendingAnswers.size() == 1; }));
  // At 29 seconds the invited side must still be waiting; the extra second below brings it to 30,
  // where it gives up.
  clock.advance(29.0);
  drain();
  EXPECT_TRUE(studentDelegate->timedOut.empty());
  clock.advance(1.0);
  // The student's time-out comes from the clock, but the teacher learns of it through a relay
  // message and needs the loop to run. It arrives as a rejection with the timed-out error, not as
  // a time-out of the teacher's own.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacherDelegate->rejections.size() == 1; }));
  ASSERT_EQ(studentDelegate->timedOut.size(), 1u);
  EXPECT_EQ(studentDelegate->timedOut[0]->destinationVorelID(), "teacher@school.example");
  EXPECT_TRUE(KXTIsErrorWithCode(teacherDelegate->rejections[0].second, KXTErrorRelayonTimedOut));
  // A late answer changes nothing.
  studentDelegate->pendingAnswers[0](true);
  drain();
  EXPECT_EQ(relay->joins, 0u);
  EXPECT_EQ(student->receivedInvitationCount(), 0u);

  // The inviter's own invitation ends with its lifetime.
  EXPECT_TRUE(teacherDelegate->timedOut.empty());
  // 30 + 30 = 60 seconds after the invitation was sent. The assertion follows without a loop run,
  // so the inviter's timer has to fire within advance() itself.
  clock.advance(30.0);
  ASSERT_EQ(teacherDelegate->timedOut.size(), 1u);
  EXPECT_EQ(teacher->sentInvitationCount(), 0u);
}

TEST_F(TerminalTest, OnlyTrustedAccountsAreAskedOrConnected) {
  // An invitation from an account the student does not trust is declined unasked.
  auto stranger = std::make_shared<KXTRelayonServiceConnectionTerminal>(relay, nullptr, "mallory@else.example");
  auto strangerDelegate = std::make_shared<RecordingTerminalDelegate>();
  stranger->setDelegate(strangerDelegate);
  stranger->resume();
  // The student's `trusted` set lacks this account. The stranger still gets a rejection, but the
  // student's delegate is not asked.
  stranger->inviteVorelIDToConnectUserInfo("ann@school.example", {});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return strangerDelegate->rejections.size() == 1; }));
  EXPECT_TRUE(studentDelegate->asked.empty());

  // An acceptance from an account other than the invited one is ignored.
  const std::string invitation = teacher->inviteVorelIDToConnectUserInfo("bob@school.example", {});
  // Carries the real invitation identifier, so a refusal has to come from the sender's account and
  // not from an unknown invitation.
  KXTRelayonTerminalMessage forged;
  forged.kind = KXTRelayonTerminalMessage::Kind::Accept;
  forged.invitationIdentifier = invitation;
  forged.connectionIdentifier = "C0FFEE";
  relay->sendMessage(forged.dictionaryValue(), "teacher@school.example", "mallory@else.example", nullptr);
  // And one from the invited account that the teacher does not trust opens nothing.
  relay->sendMessage(forged.dictionaryValue(), "teacher@school.example", "bob@school.example", nullptr);
  // The first run delivers the messages and the second gives a turn to whatever their handling
  // posted; only then does a count of 0 joins mean something.
  drain();
  drain();
  EXPECT_EQ(relay->joins, 0u);
  EXPECT_TRUE(teacherDelegate->connections.empty());
}

TEST_F(TerminalTest, AFailedSendIsARejectionAndCancellingTellsTheInvitedDevice) {
  // The relay fails this send through its completion, so the teacher hears a rejection although no
  // device ever answered.
  relay->unreachable.insert("nobody@school.example");
  teacher->inviteVorelIDToConnectUserInfo("nobody@school.example", {});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacherDelegate->rejections.size() == 1; }));
  EXPECT_TRUE(KXTIsErrorWithCode(teacherDelegate->rejections[0].second, KXTErrorMessageFailed));
  // Unlike a decline, which leaves the invitation open for another device, a failed send closes
  // it.
  EXPECT_EQ(teacher->sentInvitationCount(), 0u);
  // An empty account has no canonical form, so the invitation fails with the invalid-parameter
  // error; the test waits for it as a second rejection.
  teacher->inviteVorelIDToConnectUserInfo("", {});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacherDelegate->rejections.size() == 2; }));
  EXPECT_TRUE(KXTIsErrorWithCode(teacherDelegate->rejections[1].second, KXTErrorInvalidParameter));

  studentDelegate->answer = RecordingTerminalDelegate::Answer::Never;
  const std::string invitation = teacher->inviteVorelIDToConnectUserInfo("ann@school.example", {});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return student->receivedInvitationCount() == 1; }));
  // Cancelling must also reach the student, whose count falls to 0 once the relay has delivered
  // the message.
  teacher->cancelAllInvitations();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return student->receivedInvitationCount() == 0; }));
  // A yes given after the cancellation must not lead to a join, and the withdrawn invitation must
  // not be recorded as a time-out either.
  studentDelegate->pendingAnswers[0](true);
  drain();
  EXPECT_EQ(relay->joins, 0u);
  EXPECT_TRUE(studentDelegate->timedOut.empty());
}

// Checks reading in two parts: a message written by dictionaryValue must come back with its
// fields, and a table of malformed dictionaries must give nothing.
TEST(KXTRelayonTerminalMessage, ReadsOnlyWellFormedMessages) {
  KXTRelayonTerminalMessage accept;
  accept.kind = KXTRelayonTerminalMessage::Kind::Accept;
  accept.invitationIdentifier = "A-1";
  accept.connectionIdentifier = "B-2";
  auto back = KXTRelayonTerminalMessage::messageWithDictionary(accept.dictionaryValue());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->connectionIdentifier, "B-2");

  // An identifier of 65 characters, made of otherwise ordinary letters, so that only its length
  // can be the reason for the refusal.
  const std::string tooLong(65, 'a');
  // Each row breaks one rule: a kind that is unknown or not a string; an invitation identifier
  // that is missing, empty, too long or holds characters such as "../"; an accept whose connection
  // identifier is missing or a number; an invite whose user info is not a dictionary; a decline
  // with an unknown reason.
  const std::vector<PFValue::Dictionary> refused = {
      {{KXTRelayonTerminalMessageKindKey, "explode"}, {"invitationIdentifier", "A"}},
      {{KXTRelayonTerminalMessageKindKey, 7}, {"invitationIdentifier", "A"}},
      {{KXTRelayonTerminalMessageKindKey, "cancel"}},
      {{KXTRelayonTerminalMessageKindKey, "cancel"}, {"invitationIdentifier", ""}},
      {{KXTRelayonTerminalMessageKindKey, "cancel"}, {"invitationIdentifier", tooLong}},
      {{KXTRelayonTerminalMessageKindKey, "cancel"}, {"invitationIdentifier", "../x"}},
      {{KXTRelayonTerminalMessageKindKey, "accept"}, {"invitationIdentifier", "A"}},
      {{KXTRelayonTerminalMessageKindKey, "accept"}, {"invitationIdentifier", "A"}, {"connectionIdentifier", 3}},
      {{KXTRelayonTerminalMessageKindKey, "invite"}, {"invitationIdentifier", "A"}, {"userInfo", "x"}},
      {{KXTRelayonTerminalMessageKindKey, "decline"}, {"invitationIdentifier", "A"}, {"reason", "bored"}},
  };
  // Prints the dictionary on failure, since the rows have no names to tell them apart.
  for (const auto& dictionary : refused)
    EXPECT_FALSE(KXTRelayonTerminalMessage::messageWithDictionary(dictionary)) << PFValue(dictionary).description();
}

}  // namespace
