/*
 * Drives an assertion that is switched on by resume and off by suspend, and watches the requests
 * it sends through a recording performer. While resumed it keeps one request open and replaces it
 * when it ends, with a pause if the request failed at once; suspending or invalidating stops the
 * replacements. Time comes from a manual clock, so a test moves the clock and then runs the main
 * loop before it counts requests.
 */
#include "MentorixKit/protocol/MXKTogglableApplicationActivityAssertion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/tests/MXKDaemonTestRequestPerformer.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"

namespace {

// The performer's scripted answers are filed under this request class name.
constexpr const char* kAssertion = "MXKApplicationActivityAssertionRequest";

class MXKTogglableApplicationActivityAssertionTest : public ::testing::Test {
 protected:
  // The callback notes each revoked process in the fixture, so an assertion made here must not
  // outlive the fixture.
  std::shared_ptr<MXKTogglableApplicationActivityAssertion> make() {
    return std::make_shared<MXKTogglableApplicationActivityAssertion>(
        performer, [this](std::int32_t pid) { revocations.push_back(pid); });
  }
  // The cast is unchecked and relies on the assertion sending no other kind of request; at()
  // throws if the index has not been reached.
  const MXKApplicationActivityAssertionRequest& request(std::size_t i) {
    return static_cast<const MXKApplicationActivityAssertionRequest&>(*performer->operations.at(i)->request());
  }
  void settle() { EXPECT_TRUE(PFRunMainLoopUntilIdle()); }

  // Declared first, so the manual clock is in place before the performer is built and goes away
  // after it.
  PFScopedManualClock clock;
  std::shared_ptr<MXKTestRequestPerformer> performer = std::make_shared<MXKTestRequestPerformer>();
  std::vector<std::int32_t> revocations;
};

TEST_F(MXKTogglableApplicationActivityAssertionTest, ResumeAndSuspendSendOneRequestEach) {
  auto assertion = make();
  EXPECT_TRUE(assertion->isSuspended());
  assertion->suspend();
  EXPECT_TRUE(performer->operations.empty());

  assertion->resume();
  assertion->resume();
  ASSERT_EQ(performer->operations.size(), 1u);
  EXPECT_TRUE(assertion->isResumed());
  EXPECT_EQ(request(0).keepAliveTimeOut(), 300.0);
  EXPECT_EQ(request(0).applicationPID(), ::getpid());
  // Compares addresses: the assertion exposes the very request it sent, not a copy.
  EXPECT_EQ(assertion->underlyingAssertion().get(), &request(0));

  assertion->suspend();
  EXPECT_TRUE(performer->operations[0]->isCanceled());
  EXPECT_FALSE(assertion->underlyingAssertion());
  // The end of a request is what normally triggers a renewal, so the loop has to run before the
  // count proves anything.
  settle();
  // The cancelled request's end sends nothing new.
  EXPECT_EQ(performer->operations.size(), 1u);

  assertion->resume();
  ASSERT_EQ(performer->operations.size(), 2u);
  EXPECT_NE(request(0).assertionIdentifier(), request(1).assertionIdentifier());
}

TEST_F(MXKTogglableApplicationActivityAssertionTest, InvalidateRevokesOnlyWhileResumed) {
  auto suspended = make();
  suspended->invalidate();
  EXPECT_FALSE(suspended->isValid());
  EXPECT_TRUE(revocations.empty());

  auto resumed = make();
  resumed->resume();
  resumed->invalidate();
  resumed->invalidate();
  // Two invalidations give one entry, and the request itself is left uncancelled: the revocation
  // goes through the callback instead.
  EXPECT_EQ(revocations, std::vector<std::int32_t>{::getpid()});
  EXPECT_FALSE(performer->operations[0]->isCanceled());

  // Once invalid, an ended request is not renewed.
  performer->operations[0]->cancel();
  settle();
  EXPECT_EQ(performer->operations.size(), 1u);
}

TEST_F(MXKTogglableApplicationActivityAssertionTest, EndedRequestIsRenewedAndFailuresArePaced) {
  auto assertion = make();
  assertion->resume();
  // A request that ran for a while (the daemon quit) is renewed at once.
  clock.advance(30);
  performer->operations[0]->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return performer->operations.size() == 2; }));

  // A daemon that refuses at once is asked again once a second, not in a loop.
  performer->immediateAnswers = {{kAssertion, KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost)}};
  clock.advance(30);
  // The second request had run for 30 seconds, so the third goes out at once and gets the scripted
  // error. The clock then stands still and settling brings no fourth; advancing by 1.0 brings it.
  performer->operations[1]->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return performer->operations.size() == 3; }));
  settle();
  EXPECT_EQ(performer->operations.size(), 3u);
  EXPECT_TRUE(assertion->isResumed());
  clock.advance(1.0);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return performer->operations.size() == 4; }));
  settle();
  EXPECT_EQ(performer->operations.size(), 4u);

  // Suspending during the pause stops the renewal.
  assertion->suspend();
  // Five seconds is well past the one-second pause, so a renewal still pending would have fired by
  // now.
  clock.advance(5.0);
  settle();
  EXPECT_EQ(performer->operations.size(), 4u);
}

TEST_F(MXKTogglableApplicationActivityAssertionTest, ToggleAfterInvalidateIsFatal) {
  auto assertion = make();
  assertion->invalidate();
  // EXPECT_DEATH runs its statement in a child process, so the assertion survives in this one and
  // can be used for the second check.
  EXPECT_DEATH(assertion->resume(), "Assertion has already been invalidated");
  EXPECT_DEATH(assertion->suspend(), "Assertion has already been invalidated");
}

}  // namespace
