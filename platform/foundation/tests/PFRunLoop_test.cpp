/*
 * Drives the main run loop through posted blocks, timers and file-descriptor watches, pumping it
 * from the test body until a condition holds. These tests share the one loop from
 * PFRunLoop::main(), and their callbacks capture locals by reference. Callbacks must therefore
 * have run or been cancelled before the test returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFRunLoop.h"

TEST(PFRunLoop, PostedBlocksNeverRunInlineAndKeepTheirOrder) {
  auto& loop = PFRunLoop::main();
  std::vector<int> order;
  bool inlineRan = false;
  loop.performBlock([&] {
    order.push_back(1);
    loop.performBlock([&] { order.push_back(3); });
    // Size is 1 here if the nested block was queued, 2 if it ran inside performBlock. Queued, it
    // lands behind the block that pushes 2, hence 1, 2, 3.
    inlineRan = order.size() > 1;
  });
  loop.performBlock([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return order.size() == 3; }));
  EXPECT_FALSE(inlineRan);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(PFRunLoop, BlocksFromOtherThreadsRunOnTheMainThread) {
  std::atomic<int> onMain{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) PFDispatchMain([&] { onMain += PFIsMainThread() ? 1 : 0; });
    });
  // Joining before the loop is pumped works only because PFDispatchMain does not wait for its
  // block; waiting would deadlock here. A block run off the main thread adds 0, so the count would
  // never reach 4 * 100.
  for (auto& t : threads) t.join();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return onMain == 400; }));
}

TEST(PFRunLoop, ManualClockFiresTimersInDeadlineOrder) {
  PFScopedManualClock clock;
  auto& loop = PFRunLoop::main();
  std::vector<int> fired;
  loop.performBlockAfterDelay(2.0, [&] { fired.push_back(2); });
  loop.performBlockAfterDelay(1.0, [&] {
    fired.push_back(1);
    // Due at 1.0 + 0.5 = 1.5, ahead of the timer at 2.0. This holds only if advance(5) stops at
    // each deadline: counted from the final 5.9, it would be due at 6.4 and not fire.
    loop.performBlockAfterDelay(0.5, [&] { fired.push_back(15); });
  });
  auto cancelled = loop.scheduleTimer(1.2, [&] { fired.push_back(99); });
  auto released = loop.scheduleTimer(1.3, [&] { fired.push_back(98); });
  // Dropping the token ends the timer just as cancel() does, so 98 stays out although 1.3 is
  // passed.
  released.reset();
  cancelled->cancel();
  clock.advance(0.9);
  EXPECT_TRUE(fired.empty());
  clock.advance(5);
  EXPECT_EQ(fired, (std::vector<int>{1, 15, 2}));
  EXPECT_EQ(clock.clock().pendingTimerCount(), 0u);
}

TEST(PFRunLoop, RealTimerCancelledBeforeFiringNeverFires) {
  auto& loop = PFRunLoop::main();
  bool cancelledFired = false, otherFired = false;
  auto token = loop.scheduleTimer(0.01, [&] { cancelledFired = true; });
  // Its later deadline is the proof that 0.01 has passed, so the wait needs no fixed sleep.
  loop.performBlockAfterDelay(0.02, [&] { otherFired = true; });
  token->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return otherFired; }));
  loop.runPending();
  EXPECT_FALSE(cancelledFired);
}

TEST(PFRunLoop, FileDescriptorReadiness) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int reads = 0;
  auto watch = PFRunLoop::main().watchFileDescriptor(fds[0], PFRunLoop::FdEvent::Readable, [&] {
    char c;
    // Takes one byte per call, so reaching 2 needs readiness to be reported again while data
    // remains in the pipe.
    if (read(fds[0], &c, 1) == 1) ++reads;
  });
  ASSERT_EQ(write(fds[1], "ab", 2), 2);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return reads == 2; }));
  watch.reset();
  PFRunLoop::main().runPending();
  close(fds[0]);
  close(fds[1]);
}

// An owner that ends its watch and closes the descriptor at once: the number
// goes to the next descriptor opened, and the old watch, on its way out,
// must not take the new one's readiness with it.
TEST(PFRunLoop, AWatchEndedBeforeItsDescriptorClosesLeavesTheNumbersNextWatchAlone) {
  int old[2];
  ASSERT_EQ(pipe(old), 0);
  auto watch = PFRunLoop::main().watchFileDescriptor(old[0], PFRunLoop::FdEvent::Readable, [] {});
  watch->cancel();
  const int number = old[0];
  close(old[0]);
  close(old[1]);
  int fresh[2];
  ASSERT_EQ(pipe(fresh), 0);
  // The case needs the same number in use again, so a pipe that got another one is moved onto it.
  if (fresh[0] != number) {
    ASSERT_EQ(dup2(fresh[0], number), number);
    close(fresh[0]);
    fresh[0] = number;
  }
  int reads = 0;
  auto next = PFRunLoop::main().watchFileDescriptor(fresh[0], PFRunLoop::FdEvent::Readable, [&] {
    char c;
    if (read(fresh[0], &c, 1) == 1) ++reads;
  });
  // Gives the cancelled watch's leftover work a chance to run while the new watch is live; the
  // second idle run does so after its token is gone. Only then is the byte written.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  watch.reset();
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  ASSERT_EQ(write(fresh[1], "a", 1), 1);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return reads == 1; }));
  next.reset();
  PFRunLoop::main().runPending();
  close(fresh[0]);
  close(fresh[1]);
}

TEST(PFRunLoopDeathTest, MainThreadAssertionNamesTheFunction) {
  EXPECT_DEATH(
      {
        std::thread t([] { PF_ASSERT_MAIN_THREAD(); });
        t.join();
      },
      "must be called from the main thread");
}

// A time-out from outside may be any real: a huge or endless delay is a timer
// that does not fire soon, never an overflow; NaN fires at once.
TEST(PFRunLoop, RealTimersTakeAnyDelay) {
  auto& loop = PFRunLoop::main();
  bool farFired = false, nanFired = false;
  // The tokens must be kept: dropping them would cancel the timers and make the farFired check
  // pass for nothing.
  std::vector<PFCancelableRef> far;
  for (double delay : {1e300, std::numeric_limits<double>::infinity(), 9.3e18})
    far.push_back(loop.scheduleTimer(delay, [&] { farFired = true; }));
  auto now = loop.scheduleTimer(std::numeric_limits<double>::quiet_NaN(), [&] { nanFired = true; });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return nanFired; }));
  loop.runPending();
  EXPECT_FALSE(farFired);
  for (auto& token : far) token->cancel();
}
