/*
 * Drives the timers with a manual clock, so no test waits for real time: advancing the clock
 * delivers the expiries it passes, and running the main loop's pending work delivers what was
 * queued there. Timers report to a Recorder, and many handlers write into the same log, so one
 * list shows the order of delegate messages and handler calls. A typical test makes a suspended
 * timer, resumes it, moves time or calls a setter, then compares the log and the count of pending
 * clock timers. The last tests cover the block scheduler, which depends on the run loop alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MentorixKit/core/timers/MXKBasicTimer.h"
#include "MentorixKit/core/timers/MXKConcreteTimerPrimitives.h"
#include "MentorixKit/core/timers/MXKContinuouslyFiringTimer.h"
#include "MentorixKit/core/timers/MXKEndlesslyFiringTimer.h"
#include "MentorixKit/core/timers/MXKNextRunLoopTurnBlockScheduler.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFRunLoop.h"

namespace {

// Writes every delegate message, and anything the test adds, into one log.
struct Recorder : MXKTimerDelegate {
  std::vector<std::string> events;
  void timerWasSuspended(MXKTimer&) override { events.push_back("suspended"); }
  void timerWasResumed(MXKTimer&) override { events.push_back("resumed"); }
  void timerDidFire(MXKTimer&) override { events.push_back("fired"); }
  void timerWasInvalidated(MXKTimer&) override { events.push_back("invalidated"); }
  // The cast drops the fraction, so an elapsed time of 4.9 would be logged as forward 4. The tests
  // that compare this entry pass whole seconds.
  void timerDidFastForwardToTimeElapsed(MXKTimer&, double e) override {
    events.push_back("forward " + std::to_string(static_cast<int>(e)));
  }
  void timerDurationWasChanged(MXKTimer&, double d) override {
    events.push_back("duration " + std::to_string(static_cast<int>(d)));
  }
  // Compares whole entries, so a message with a number must be given with it, as in "duration 15".
  int count(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
};

using Events = std::vector<std::string>;

class TimerTest : public ::testing::Test {
 protected:
  // The handler captures the fixture and not the recorder. This holds because a timer local to a
  // test is destroyed before the fixture.
  std::shared_ptr<MXKBasicTimer> makeBasic(double duration, bool repeats) {
    auto timer = std::make_shared<MXKBasicTimer>(duration, repeats, [this] { recorder->events.push_back("handler"); });
    timer->setDelegate(recorder);
    return timer;
  }
  // Declared ahead of the recorder, so the manual clock is in place first and is removed last.
  PFScopedManualClock clock;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(TimerTest, NewBasicTimerIsSuspendedAndNeverFiresBeforeResume) {
  auto timer = makeBasic(10, false);
  EXPECT_TRUE(timer->isSuspended());
  EXPECT_EQ(timer->timeElapsed(), 0);
  EXPECT_EQ(timer->timeRemaining(), 10);
  EXPECT_FALSE(timer->isCompleted());
  // Ten times the duration passes, yet a timer that was never resumed has nothing scheduled on the
  // clock.
  clock.advance(100);
  EXPECT_TRUE(recorder->events.empty());
}

TEST_F(TimerTest, OneShotFiresOnceThenInvalidatesAndReportsAllTimeElapsed) {
  auto timer = makeBasic(10, false);
  timer->resume();
  clock.advance(9.5);
  EXPECT_EQ(timer->timeRemaining(), 0.5);
  EXPECT_EQ(recorder->events, (Events{"resumed"}));
  // Just 0.5 s was left, so the jump overshoots by 99.5 s. A one-shot timer must still fire once.
  clock.advance(100);
  // The order matters to delegates: the handler runs first, then the fire is reported, and the
  // invalidation comes last.
  EXPECT_EQ(recorder->events, (Events{"resumed", "handler", "fired", "invalidated"}));
  EXPECT_TRUE(timer->isInvalidated());
  EXPECT_EQ(timer->timeRemaining(), 0);
  // The clock has moved 109.5 s since the resume, but the elapsed time stops at the duration
  // instead of growing past it.
  EXPECT_EQ(timer->timeElapsed(), 10);
  EXPECT_TRUE(timer->isCompleted());
  EXPECT_EQ(clock.clock().pendingTimerCount(), 0u);
}

TEST_F(TimerTest, SuspendFreezesTheRemainingTime) {
  auto timer = makeBasic(10, false);
  timer->resume();
  clock.advance(3);
  timer->suspend();
  // 10 s less the 3 s that ran. The 50 s that follow pass while suspended and must not be taken
  // off.
  EXPECT_EQ(timer->timeRemaining(), 7);
  clock.advance(50);
  EXPECT_EQ(timer->timeRemaining(), 7);
  timer->resume();
  // 6.9 s of the remaining 7 s, so the fire is due 0.1 s later. Restarting with the full duration
  // would leave 3.1 s.
  clock.advance(6.9);
  EXPECT_EQ(recorder->count("fired"), 0);
  clock.advance(0.1);
  EXPECT_EQ(recorder->count("fired"), 1);
  EXPECT_EQ(recorder->events.front(), "resumed");
}

TEST_F(TimerTest, FastForwardWithinAndBeyondTheDuration) {
  auto timer = makeBasic(10, false);
  timer->resume();
  recorder->events.clear();
  timer->setTimeElapsed(4);
  // Changing a running timer suspends it, moves the elapsed time and resumes it, and the forward
  // message comes after that pair. With 4 of 10 s elapsed, 6 s remain, which the 5.9 s and 0.1 s
  // steps below confirm.
  EXPECT_EQ(recorder->events, (Events{"suspended", "resumed", "forward 4"}));
  EXPECT_FALSE(timer->isSuspended());
  clock.advance(5.9);
  EXPECT_EQ(recorder->count("fired"), 0);
  clock.advance(0.1);
  EXPECT_EQ(recorder->count("fired"), 1);

  auto other = makeBasic(10, false);
  other->resume();
  recorder->events.clear();
  other->setTimeElapsed(12);
  // Passing the end skips the suspend and resume pair and finishes the timer inside the setter.
  // The message carries the requested 12, not the duration of 10.
  EXPECT_EQ(recorder->events, (Events{"forward 12", "handler", "fired", "invalidated"}));
  // An unchanged elapsed time is ignored entirely.
  recorder->events.clear();
  auto third = makeBasic(10, false);
  third->setTimeElapsed(0);
  EXPECT_TRUE(recorder->events.empty());
}

TEST_F(TimerTest, ShorteningBelowTheElapsedTimeFiresAtOnce) {
  auto timer = makeBasic(10, false);
  timer->resume();
  clock.advance(7);
  recorder->events.clear();
  timer->setDuration(5);
  // 7 s have run and the new duration is 5 s, so the timer is already over. The duration change is
  // reported before the fire it causes.
  EXPECT_EQ(recorder->events, (Events{"duration 5", "handler", "fired", "invalidated"}));
}

TEST_F(TimerTest, LengtheningARunningTimerMovesItsFireDate) {
  auto timer = makeBasic(10, false);
  timer->resume();
  clock.advance(7);
  recorder->events.clear();
  timer->setDuration(15);
  // The elapsed 7 s are kept across the change, leaving 15 - 7 = 8 s. As with fast forwarding, the
  // setter's own message follows the suspend and resume pair.
  EXPECT_EQ(recorder->events, (Events{"suspended", "resumed", "duration 15"}));
  EXPECT_EQ(timer->timeRemaining(), 8);
  clock.advance(7.9);
  EXPECT_EQ(recorder->count("fired"), 0);
  clock.advance(0.1);
  EXPECT_EQ(recorder->count("fired"), 1);
  timer->setDuration(15.0 + 1e-17);  // within the tolerance: no message
  EXPECT_EQ(recorder->count("duration 15"), 1);
}

TEST_F(TimerTest, RepeatingTimerRunsEachPeriodFromTheExpiry) {
  auto timer = makeBasic(10, true);
  timer->resume();
  // One jump covers the expiries at 10, 20 and 30 s. The next is due at 40 s, so 5 s remain.
  // Starting a period at the end of the jump would lose fires and leave the full 10 s.
  clock.advance(35);
  EXPECT_EQ(recorder->count("fired"), 3);
  EXPECT_FALSE(timer->isInvalidated());
  EXPECT_DOUBLE_EQ(timer->timeRemaining(), 5);
}

TEST_F(TimerTest, FinishingARepeatingTimerEarlyCancelsItsBackingTimer) {
  auto timer = makeBasic(10, true);
  timer->resume();
  clock.advance(3);
  timer->setTimeElapsed(12);
  // Lets any work the setter queued on the main loop run before the fires are counted.
  PFRunLoop::main().runPending();
  EXPECT_EQ(recorder->count("fired"), 1);
  // One pending timer means the backing timer of the cut period is gone and the new period has its
  // own. Two would cause an extra fire 7 s from here.
  EXPECT_EQ(clock.clock().pendingTimerCount(), 1u);
  // The old period would have ended 7 s from now; the new one ends in 10.
  clock.advance(9.9);
  EXPECT_EQ(recorder->count("fired"), 1);
  clock.advance(0.1);
  EXPECT_EQ(recorder->count("fired"), 2);

  // The second fire began a new period, so the elapsed time is 5 s, not the total since the
  // resume.
  clock.advance(5);
  timer->setDuration(1);  // 5 s elapsed is more than 1: fires now
  PFRunLoop::main().runPending();
  EXPECT_EQ(recorder->count("fired"), 3);
  EXPECT_EQ(clock.clock().pendingTimerCount(), 1u);
}

TEST_F(TimerTest, ASuspendedRepeatingTimerFinishedBySetterStaysSuspended) {
  auto timer = makeBasic(10, true);
  // Reaching the duration exactly counts as finished, as passing it does.
  timer->setTimeElapsed(10);
  PFRunLoop::main().runPending();
  EXPECT_EQ(recorder->count("fired"), 1);
  EXPECT_TRUE(timer->isSuspended());
  EXPECT_EQ(clock.clock().pendingTimerCount(), 0u);
  // The fire begins a fresh period with its full 10 s, but as the timer is still suspended nothing
  // is scheduled for it.
  EXPECT_EQ(timer->timeRemaining(), 10);
}

TEST_F(TimerTest, ReleasingOrInvalidatingStopsTheTimer) {
  auto timer = makeBasic(10, true);
  timer->resume();
  clock.advance(10);  // the expiry queues a fire
  timer->invalidate();
  PFRunLoop::main().runPending();
  // The fire at 10 s is the one counted. Running the loop after the invalidation must not add
  // another.
  EXPECT_EQ(recorder->count("fired"), 1);
  EXPECT_EQ(recorder->count("invalidated"), 1);
  timer->resume();  // an invalidated timer stays stopped
  EXPECT_TRUE(timer->isSuspended() || timer->isInvalidated());
  EXPECT_EQ(clock.clock().pendingTimerCount(), 0u);

  auto released = makeBasic(10, false);
  released->resume();
  // Dropping the last owner has to destroy the timer, so its pending clock timer must not keep it
  // alive. The delegate still hears of it, which takes the shared count from 1 to 2.
  released.reset();
  EXPECT_EQ(recorder->count("invalidated"), 2);
  EXPECT_EQ(clock.clock().pendingTimerCount(), 0u);
}

TEST_F(TimerTest, ContinuouslyFiringTimerTicksThenRunsItsCompletionLast) {
  auto timer = std::make_shared<MXKContinuouslyFiringTimer>(10, 1, [this] { recorder->events.push_back("completion"); });
  timer->setDelegate(recorder);
  EXPECT_TRUE(timer->isSuspended());
  clock.advance(5);
  EXPECT_TRUE(recorder->events.empty());
  timer->resume();
  clock.advance(4.5);
  // Ticks fall at 1, 2, 3 and 4 s. The elapsed time is read from the clock between ticks, so it
  // gives 4.5 and not 4.
  EXPECT_EQ(recorder->count("fired"), 4);
  EXPECT_DOUBLE_EQ(timer->timeElapsed(), 4.5);
  EXPECT_DOUBLE_EQ(timer->timeRemaining(), 5.5);
  clock.advance(100);
  // Ten intervals of 1 s fit in the duration, and the 94.5 s beyond it add no ticks.
  EXPECT_EQ(recorder->count("fired"), 10);
  // Makes sure that stepping back three entries from the end stays inside the log.
  ASSERT_GE(recorder->events.size(), 3u);
  // The completion runs after the invalidation, so it already sees a stopped timer. A basic timer
  // calls its handler before both messages.
  EXPECT_EQ(Events(recorder->events.end() - 3, recorder->events.end()), (Events{"fired", "invalidated", "completion"}));
  EXPECT_TRUE(timer->isCompleted());
  EXPECT_EQ(timer->timeElapsed(), 10);
  EXPECT_EQ(timer->timeRemaining(), 0);
}

TEST_F(TimerTest, ContinuouslyFiringTimerFastForwardCountsWholeIntervals) {
  auto timer = std::make_shared<MXKContinuouslyFiringTimer>(10, 2, [this] { recorder->events.push_back("completion"); });
  timer->setDelegate(recorder);
  // 5 s cover two whole intervals of 2 s and half of a third. The skipped ticks are not reported,
  // and a suspended timer logs no suspend and resume pair.
  timer->setTimeElapsed(5);
  EXPECT_EQ(recorder->events, (Events{"forward 5"}));
  EXPECT_DOUBLE_EQ(timer->timeElapsed(), 5);
  timer->resume();
  clock.advance(1);  // the rest of the third interval
  EXPECT_EQ(recorder->count("fired"), 1);
  EXPECT_DOUBLE_EQ(timer->timeElapsed(), 6);
  timer->setDuration(6);  // now completed: finishes at once
  EXPECT_EQ(recorder->count("completion"), 1);
  EXPECT_TRUE(timer->isInvalidated());
  // The completion already ran inside setDuration, and later time must not run it again.
  clock.advance(10);
  EXPECT_EQ(recorder->count("completion"), 1);
}

TEST_F(TimerTest, ContinuouslyFiringTimerAcceptsRatesThatDivideUpToRounding) {
  int completions = 0;
  // In doubles 0.3 / 0.1 comes out slightly below 3, so an exact test for a whole number of
  // intervals would refuse this timer. Three ticks are still expected.
  auto timer = std::make_shared<MXKContinuouslyFiringTimer>(0.3, 0.1, [&] { ++completions; });
  timer->setDelegate(recorder);
  timer->resume();
  clock.advance(0.35);
  EXPECT_EQ(recorder->count("fired"), 3);
  EXPECT_EQ(completions, 1);
}

TEST_F(TimerTest, ContinuouslyFiringTimerInvalidatedWithoutCompletion) {
  int completions = 0;
  auto timer = std::make_shared<MXKContinuouslyFiringTimer>(10, 1, [&] { ++completions; });
  timer->setDelegate(recorder);
  timer->resume();
  clock.advance(3);
  // Released at 3 of 10 s: the delegate is told of the invalidation, but the completion is kept
  // for timers that reach their end.
  timer.reset();
  clock.advance(20);
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(recorder->count("fired"), 3);
  EXPECT_EQ(recorder->count("invalidated"), 1);
}

TEST(TimerDeathTest, ContinuouslyFiringTimerRefusesAnIndivisibleDuration) {
  EXPECT_DEATH(MXKContinuouslyFiringTimer(10, 3, nullptr), "duration MUST be divisible by firingRate");
}

TEST_F(TimerTest, EndlesslyFiringTimerNeverCompletesAndRunsItsHandlerOnce) {
  int handlerRuns = 0;
  auto timer = std::make_shared<MXKEndlesslyFiringTimer>(2, [&] {
    ++handlerRuns;
    recorder->events.push_back("handler");
  });
  timer->setDelegate(recorder);
  // An infinite duration leaves an infinite remaining time, so no elapsed time can complete the
  // timer.
  EXPECT_TRUE(std::isinf(timer->duration()));
  EXPECT_TRUE(std::isinf(timer->timeRemaining()));
  EXPECT_TRUE(timer->isSuspended());
  timer->resume();
  clock.advance(7);
  // With a tick every 2 s, 7 s give ticks at 2, 4 and 6.
  EXPECT_EQ(recorder->count("fired"), 3);
  EXPECT_DOUBLE_EQ(timer->timeElapsed(), 7);
  EXPECT_FALSE(timer->isCompleted());
  // Jumping far ahead moves the elapsed time without completing the timer or adding ticks: the
  // fire count is still 3 at the end.
  timer->setTimeElapsed(101);
  EXPECT_DOUBLE_EQ(timer->timeElapsed(), 101);
  timer->invalidate();
  // The second call must do nothing, or the handler would run twice.
  timer->invalidate();
  EXPECT_EQ(handlerRuns, 1);
  // The handler runs ahead of the invalidation message, whereas the continuously firing timer
  // reports first and completes afterwards.
  EXPECT_EQ(Events(recorder->events.end() - 2, recorder->events.end()), (Events{"handler", "invalidated"}));
  clock.advance(10);
  EXPECT_EQ(recorder->count("fired"), 3);

  auto released = std::make_shared<MXKEndlesslyFiringTimer>(1, [&] { ++handlerRuns; });
  released->resume();
  // Releasing the timer runs the handler just as invalidate does, unlike the completion of a
  // continuously firing timer.
  released.reset();
  EXPECT_EQ(handlerRuns, 2);

  // Without a handler the timer can still be stopped.
  auto bare = std::make_shared<MXKEndlesslyFiringTimer>(1, nullptr);
  bare->setDelegate(recorder);
  bare->resume();
  EXPECT_FALSE(bare->isInvalidated());
  bare->invalidate();
  EXPECT_TRUE(bare->isInvalidated());
  clock.advance(5);
  EXPECT_EQ(recorder->count("fired"), 3);
}

TEST_F(TimerTest, TheTimerPrimitivesHandOutSuspendedTimersOfEachKind) {
  MXKConcreteTimerPrimitives primitives;
  int fires = 0, completions = 0, invalidations = 0;
  auto basic = primitives.makeTimerWithDurationRepeatsFireHandler(2, true, [&] { ++fires; });
  auto continuous = primitives.makeContinuouslyFiringTimerWithDurationFiringRateCompletionHandler(4, 2, [&] { ++completions; });
  auto endless = primitives.makeEndlesslyFiringTimerWithFiringRateInvalidationHandler(1, [&] { ++invalidations; });
  // The braced list holds copies of the pointers, which go away with the loop. After it, endless
  // is the test's one reference to that timer, so the reset below can release it.
  for (const auto& timer : {basic, continuous, endless}) {
    EXPECT_TRUE(timer->isSuspended());
    timer->resume();
  }
  clock.advance(4);
  // The basic timer repeats at 2 and 4 s, while the continuous one reaches its 4 s duration once.
  EXPECT_EQ(fires, 2);
  EXPECT_EQ(completions, 1);
  endless.reset();
  EXPECT_EQ(invalidations, 1);
}

TEST(NextRunLoopTurnBlockSchedulerTest, CoalescesRequestsOfOneTurn) {
  struct Case {
    const char* name;
    std::vector<std::string> calls;
    int expectedRuns;
  };
  // The last call before the turn decides whether the block runs, and the number of earlier calls
  // makes no difference. An unschedule with nothing queued must not swallow the schedule after it.
  const std::vector<Case> cases = {
      {"three schedules", {"schedule", "schedule", "schedule"}, 1},
      {"schedule then unschedule", {"schedule", "unschedule"}, 0},
      {"unschedule then schedule", {"unschedule", "schedule"}, 1},
      {"schedule, unschedule, schedule", {"schedule", "unschedule", "schedule"}, 1},
  };
  for (const auto& c : cases) {
    int runs = 0;
    auto scheduler = std::make_shared<MXKNextRunLoopTurnBlockScheduler>([&] { ++runs; });
    for (const auto& call : c.calls) {
      if (call == "schedule") scheduler->scheduleInvocation();
      else scheduler->unscheduleInvocation();
    }
    EXPECT_EQ(runs, 0) << c.name << ": never inline";
    scheduler.reset();  // the queued turn keeps it alive
    PFRunLoop::main().runPending();
    EXPECT_EQ(runs, c.expectedRuns) << c.name;
  }
}

TEST(NextRunLoopTurnBlockSchedulerTest, SchedulesAgainAfterTheTurn) {
  int runs = 0;
  auto scheduler = std::make_shared<MXKNextRunLoopTurnBlockScheduler>([&] { ++runs; });
  scheduler->scheduleInvocation();
  PFRunLoop::main().runPending();
  // The first turn has to clear the pending mark, or this request would be merged with one that
  // has already run.
  scheduler->scheduleInvocation();
  PFRunLoop::main().runPending();
  EXPECT_EQ(runs, 2);
}

}  // namespace
