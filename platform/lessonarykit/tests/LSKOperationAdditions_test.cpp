/*
 * Exercises the wrapper that puts a time limit on another operation: the outer operation ends as
 * the inner one does, with a timeout error or with a cancellation error, whichever comes first. A
 * manual clock stands in for real waiting on the 5-second limit, and the main run loop carries the
 * work, so the tests move the clock and then pump the loop. The shared fixture counts finished
 * events to show that the outer operation ends exactly once.
 */
#include "platform/lessonarykit/LSKOperationAdditions.h"

#include <gtest/gtest.h>

#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

// Runs until the test ends it or it is cancelled.
class HeldOperation : public KXTOperation {
 public:
  bool startsOnMainThread() const override { return true; }
  bool started = false;

 protected:
  void main() override { started = true; }
  // Ends the operation in a block on the main loop rather than inside the cancel call; the
  // captured shared pointer keeps it alive until that block runs.
  void didCancel() override {
    auto self = sharedAs<HeldOperation>();
    PFRunLoop::main().performBlock([self] { self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled)); });
  }
};

struct Timing {
  // Declared first, so the manual clock is in place before the timed operation is built.
  PFScopedManualClock clock;
  std::shared_ptr<HeldOperation> inner = std::make_shared<HeldOperation>();
  std::shared_ptr<KXTOperation> outer = lsk_timingOutOperationWithTimerPrimitivesOperationQueueTimerIdentifierTimeout(
      inner, std::make_shared<LSKRunLoopTimerPrimitives>(), KXTOperationQueue::lsk_backgroundQueue(), "test.timeout", 5.0);
  int ends = 0;

  // Waits for the inner operation to start, so a test never ends or cancels one that is still
  // queued.
  Timing() {
    outer->addTargetSelectorForOperationEvents(nullptr, [this](const auto&) { ++ends; }, KXTOperationEventFinished);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(outer);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return inner->started; }));
  }
};

TEST(LSKTimingOutOperation, EndsAsTheOperationDoesBeforeTheTimeout) {
  for (bool succeeds : {true, false}) {
    Timing t;
    // 4.9 of the 5.0 seconds, so the timeout is not due yet.
    t.clock.advance(4.9);
    PFRunLoop::main().runPending();
    EXPECT_FALSE(t.outer->isFinished());
    auto result = std::make_shared<PFObject>();
    if (succeeds) {
      t.inner->endOperationWithResultObject(result);
    } else {
      t.inner->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost));
    }
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return t.outer->isFinished(); }));
    if (succeeds) {
      EXPECT_EQ(t.outer->resultObject(), result);
      EXPECT_EQ(t.outer->error(), nullptr);
    } else {
      EXPECT_TRUE(KXTIsErrorWithCode(t.outer->error(), KXTErrorConnectionLost));
    }
    t.clock.advance(1.0);  // the timer was stopped with the end
    PFRunLoop::main().runPending();
    EXPECT_EQ(t.ends, 1);
  }
}

TEST(LSKTimingOutOperation, TimeoutCancelsTheOperationAndFailsWithTimedOut) {
  Timing t;
  t.clock.advance(5.0);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return t.outer->isFinished(); }));
  EXPECT_TRUE(t.outer->error() && t.outer->error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorTimedOut));
  EXPECT_TRUE(t.inner->isCanceled());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return t.inner->isFinished(); }));  // its late end (404) changes nothing
  PFRunLoop::main().runPending();
  EXPECT_TRUE(t.outer->error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorTimedOut));
  EXPECT_EQ(t.ends, 1);
}

TEST(LSKTimingOutOperation, CancellingCancelsTheOperationAndEndsWith404) {
  Timing t;
  t.outer->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return t.outer->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(t.outer->error(), KXTErrorCancelled));
  EXPECT_TRUE(t.inner->isCanceled());
  // Well past the limit: a timer still running would show up as a second end.
  t.clock.advance(10.0);
  PFRunLoop::main().runPending();
  EXPECT_EQ(t.ends, 1);
}

}  // namespace
