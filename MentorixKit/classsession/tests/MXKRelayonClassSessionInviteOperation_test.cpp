// The relay invitation operation against a recording advertiser and event
// source, with its time-outs on the manual clock.

#include <gtest/gtest.h>

#include <vector>

#include "MentorixKit/classsession/MXKRelayonClassSessionInviteOperation.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

// Makes a new object with the same contents on each call, so two operations in one test have equal
// sessions without sharing one.
FWFControlSessionIdentifierRef session() {
  return std::make_shared<FWFControlSessionIdentifier>(*PFUUID::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), 7,
                                                       0x0100007Fu);
}

// Records the invitations and withdrawals and either hands out its one identifier or fails. As the
// identifier stays the same, a test can compare a withdrawal with it directly.
class RecordingAdvertiser : public MXKRelayonClassSessionInvitationSending {
 public:
  // While set, sending fails with this error. It has to be set before the operation starts.
  PFErrorRef failure;
  std::vector<std::string> invited;
  std::vector<PFUUID> cancelled;
  PFUUID issued = PFUUID::UUID();

  std::optional<PFUUID> inviteVorelIDMentorixIdentifierClassSessionIdentifier(const std::string& vorelID,
                                                                              const std::string& mentorixIdentifier,
                                                                              const FWFControlSessionIdentifierRef&,
                                                                              PFErrorRef* error) override {
    // Recorded before the failure is looked at, so a failed attempt counts as well and
    // startAndWaitForSend() sees it.
    invited.push_back(vorelID + "/" + mentorixIdentifier);
    if (failure) {
      *error = failure;
      return std::nullopt;
    }
    return issued;
  }
  void cancelInvitationWithIdentifier(const PFUUID& identifier) override { cancelled.push_back(identifier); }
};

// Plays the part of the connection manager: a test calls began() and respond() to tell the
// observers what a device did. It holds the observers weakly, so it does not keep an operation
// alive.
class RecordingSource : public MXKRelayonHandshakeEventSource {
 public:
  std::vector<std::weak_ptr<MXKRelayonHandshakeConnectionManagerEventObserver>> observers;
  int removals = 0;
  void addEventObserver(const std::shared_ptr<MXKRelayonHandshakeConnectionManagerEventObserver>& o) override {
    observers.push_back(o);
  }
  // Only counts. The observer stays in the list and would still get later events, so the tests
  // read the counter to see that an operation signed off.
  void removeEventObserver(const MXKRelayonHandshakeConnectionManagerEventObserver*) override { ++removals; }
  void began(const std::string& account, const std::string& connection) {
    auto metadata = std::make_shared<KXTRelayonServiceConnectionMetadata>(account, connection, "t", PFValue::Dictionary());
    // Goes through a copy, because an observer may register another one while it is being called,
    // and growing the vector would invalidate the loop's iterators.
    for (auto& weak : std::vector(observers))
      if (auto o = weak.lock()) o->handshakeConnectionManagerBeganInvitingConnection(nullptr, metadata);
  }
  // As the tests below use it, 2 accepts, 1 declines and 0 leaves the matter open; any other
  // value, such as 7, is taken as open too.
  void respond(const std::string& account, const std::string& connection, std::int64_t response) {
    auto metadata = std::make_shared<KXTRelayonServiceConnectionMetadata>(account, connection, "t", PFValue::Dictionary());
    for (auto& weak : std::vector(observers))
      if (auto o = weak.lock()) o->handshakeConnectionManagerReceivedResponseForConnection(nullptr, response, metadata);
  }
};

class RelayonInviteOperationTest : public ::testing::Test {
 protected:
  PFScopedManualClock clock;
  std::shared_ptr<RecordingAdvertiser> advertiser = std::make_shared<RecordingAdvertiser>();
  std::shared_ptr<RecordingSource> source = std::make_shared<RecordingSource>();
  // Declared after the advertiser and the source, because its initialiser uses both and members
  // are initialised in order.
  std::shared_ptr<MXKRelayonClassSessionInviteOperation> operation =
      std::make_shared<MXKRelayonClassSessionInviteOperation>(advertiser, source, "ann@school", "teacher-1", session(),
                                                              std::make_shared<LSKRunLoopTimerPrimitives>());

  // Sending happens on the main loop after start(). The wait also ends when the operation finishes
  // without sending, so the test goes on to its own checks instead of running into the limit.
  void startAndWaitForSend() {
    operation->start();
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return !advertiser->invited.empty() || operation->isFinished(); }));
  }
  // Moves the clock in a single jump and then lets the timers that have come due run.
  void advance(double seconds) {
    clock.advance(seconds);
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
  }
  // Checks that the operation has finished and has an error before it reads the domain and the
  // code, so it can be called at any time.
  bool endedWith(const char* domain, long code) const {
    return operation->isFinished() && operation->error() && operation->error()->domain() == domain &&
           operation->error()->code() == code;
  }
  // Call this only once the operation has ended with an error, as the error is read without a
  // check. A missing or non-text entry gives an empty string.
  std::string timeoutKind() const {
    auto& info = operation->error()->userInfo();
    auto it = info.find(MXKRelayonInviteTimeoutKindKey);
    return it == info.end() || !it->second.stringValue() ? "" : *it->second.stringValue();
  }
};

// Follows the two units of progress: the first is done when a device begins asking, the second
// when the user accepts. Success leaves neither an error nor a result object.
TEST_F(RelayonInviteOperationTest, AnAcceptedInvitationEndsTwoOfTwoWithoutResultAndIsWithdrawn) {
  startAndWaitForSend();
  EXPECT_EQ(advertiser->invited, std::vector<std::string>{"ann@school/teacher-1"});
  EXPECT_EQ(operation->invitationIdentifier(), advertiser->issued);
  source->began("ann@school", "c1");
  EXPECT_EQ(operation->completedUnitCount(), 1);
  // The wait for a first device is over as soon as one asks, so its timer must be gone.
  EXPECT_FALSE(operation->hasPendingTimeout());
  source->respond("ann@school", "c1", 2);
  // No main loop runs between the answer and this check: the operation finishes within the
  // callback.
  ASSERT_TRUE(operation->isFinished());
  EXPECT_FALSE(operation->error());
  EXPECT_FALSE(operation->resultObject());
  EXPECT_EQ(operation->totalUnitCount(), 2);
  EXPECT_EQ(operation->completedUnitCount(), 2);
  EXPECT_EQ(advertiser->cancelled, std::vector<PFUUID>{advertiser->issued});
  EXPECT_EQ(source->removals, 1);
}

// The connection has the same name as in the other tests, so the account alone sets these events
// apart. The answer 1 would end the operation if it came from the invited account.
TEST_F(RelayonInviteOperationTest, EventsForAnotherAccountChangeNothing) {
  startAndWaitForSend();
  source->began("bob@school", "c1");
  source->respond("bob@school", "c1", 1);
  EXPECT_FALSE(operation->isFinished());
  EXPECT_EQ(operation->completedUnitCount(), 0);
  EXPECT_TRUE(operation->hasPendingTimeout());
}

// 29.9 seconds are still in time, and with 0.2 more the clock stands at 30.1, past the limit.
TEST_F(RelayonInviteOperationTest, NoDeviceWithinThirtySecondsTimesOut) {
  startAndWaitForSend();
  advance(29.9);
  EXPECT_FALSE(operation->isFinished());
  advance(0.2);
  ASSERT_TRUE(endedWith(LSKErrorDomain, 32));
  // The error code is the same for both time-outs; this entry tells that no device ever asked, as
  // opposed to one that asked and got no decision.
  EXPECT_EQ(timeoutKind(), MXKRelayonInviteTimeoutKindNotReceived);
  EXPECT_EQ(advertiser->cancelled.size(), 1u);
}

// Two limits apply: 30 seconds until a first device asks, and 5 seconds after the last asking
// device has answered without a decision. While any device still asks, neither runs.
TEST_F(RelayonInviteOperationTest, NoTimeOutWhileAskingAndFiveSecondsAfterTheLastUndecidedAnswer) {
  startAndWaitForSend();
  source->began("ann@school", "c1");
  source->began("ann@school", "c2");
  // Twice the first limit, so a timer that had been left running would have ended the operation.
  advance(60);
  EXPECT_FALSE(operation->isFinished());
  source->respond("ann@school", "c1", 0);  // c2 still asking: no timer
  EXPECT_FALSE(operation->hasPendingTimeout());
  advance(60);
  EXPECT_FALSE(operation->isFinished());
  source->respond("ann@school", "c2", 7);  // unexpected answers count as undecided
  EXPECT_TRUE(operation->hasPendingTimeout());
  advance(4.9);
  EXPECT_FALSE(operation->isFinished());
  source->began("ann@school", "c3");  // a new device stops the trailing time-out
  // Twice the trailing limit. The timer that had 0.1 seconds left must have been stopped, not just
  // delayed a little.
  advance(10);
  EXPECT_FALSE(operation->isFinished());
  source->respond("ann@school", "c3", 0);
  // The five seconds start afresh with this answer; the 4.9 that had passed earlier do not count.
  advance(5.1);
  ASSERT_TRUE(endedWith(LSKErrorDomain, 32));
  EXPECT_EQ(timeoutKind(), MXKRelayonInviteTimeoutKindNoResponse);
}

// c1 has given no answer when c2 declines. One decline decides for the account, and the invitation
// is withdrawn.
TEST_F(RelayonInviteOperationTest, TheFirstDeclineEndsItEvenWhileAnotherDeviceAsks) {
  startAndWaitForSend();
  source->began("ann@school", "c1");
  source->began("ann@school", "c2");
  source->respond("ann@school", "c2", 1);
  ASSERT_TRUE(endedWith(MXKErrorDomain, 45));
  EXPECT_EQ(operation->error()->localizedDescription(), "The user declined the invitation.");
  EXPECT_EQ(advertiser->cancelled.size(), 1u);
}

TEST_F(RelayonInviteOperationTest, AFailedSendEndsWithTheAdvertisersError) {
  advertiser->failure = MXKError(2);
  startAndWaitForSend();
  ASSERT_TRUE(endedWith(MXKErrorDomain, 2));
  // The failed send gave no identifier, so there is nothing to withdraw. The observer must be
  // removed all the same.
  EXPECT_TRUE(advertiser->cancelled.empty());
  EXPECT_FALSE(operation->hasPendingTimeout());
  EXPECT_EQ(source->removals, 1);
}

// Ending the session while the invitation is out counts as a failure of the operation, and the
// invitation is withdrawn as with the other endings after a send.
TEST_F(RelayonInviteOperationTest, TheEndOfTheClassSessionEndsItWithSeventeen) {
  startAndWaitForSend();
  operation->classSessionEnded();
  ASSERT_TRUE(endedWith(MXKErrorDomain, 17));
  EXPECT_TRUE(operation->classSessionDidEnd());
  EXPECT_EQ(advertiser->cancelled.size(), 1u);
}

TEST_F(RelayonInviteOperationTest, CancellingEndsWith404AndWithdrawsOnlyASentInvitation) {
  startAndWaitForSend();
  operation->cancel();
  // Unlike an answer from a device, a cancel may take effect on the main loop, so the end is
  // waited for.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  EXPECT_TRUE(endedWith(KXTErrorDomain, 404));
  EXPECT_EQ(advertiser->cancelled.size(), 1u);

  auto early = std::make_shared<MXKRelayonClassSessionInviteOperation>(advertiser, source, "ann@school", "teacher-1",
                                                                       session(), std::make_shared<LSKRunLoopTimerPrimitives>());
  // Cancelled before it starts. It is started all the same so that it can finish, and it must then
  // end without sending anything.
  early->cancel();
  early->start();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return early->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(early->error(), 404));
  // Still the one invitation and, below, the one withdrawal of the first operation: the second has
  // added neither.
  EXPECT_EQ(advertiser->invited.size(), 1u);
  EXPECT_EQ(advertiser->cancelled.size(), 1u);
}

}  // namespace
