/*
 * Drives subjects by hand through operators that join several publishers or that move delivery to
 * a later time or another thread, and compares what comes out. Debounce runs on a manual clock, so
 * time passes only through advance(). The receiveOn tests run the main loop themselves, which lets
 * them look at the state before and after delivery.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/PFError.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/publish/Publish.h"
#include "platform/publish/tests/Recorder.h"

using namespace pub;

TEST(CombineLatest, NothingUntilEachInputHasAValueThenTheLatestOfEach) {
  PassthroughSubject<int> numbers;
  PassthroughSubject<std::string> names;
  auto recorder = Recorder<std::tuple<int, std::string>>::attach(numbers.combineLatest(names));
  numbers.send(1);
  numbers.send(2);
  EXPECT_TRUE(recorder->values.empty());
  names.send("a");
  numbers.send(3);
  names.send("b");
  using T = std::tuple<int, std::string>;
  // 1 was replaced by 2 before any name arrived, so it appears in no pair. After that each send
  // gives one pair.
  EXPECT_EQ(recorder->values, (std::vector<T>{{2, "a"}, {3, "a"}, {3, "b"}}));
}

TEST(CombineLatest, ThreeInputsFinishTogetherAndFailFirst) {
  PassthroughSubject<int, PFErrorRef> a, b, c;
  using T = std::tuple<int, int, int>;
  auto recorder = Recorder<T, PFErrorRef>::attach(a.combineLatest(b, c));
  a.send(1);
  b.send(2);
  c.send(3);
  a.sendCompletion(Completion<PFErrorRef>::finished());  // its last value still counts
  b.send(4);
  EXPECT_EQ(recorder->values, (std::vector<T>{{1, 2, 3}, {1, 4, 3}}));
  // One finished input out of three does not finish the result.
  EXPECT_EQ(recorder->completions, 0);
  // A failure ends the result at once, though `b` is still open; the 5 sent next must not show up.
  c.sendCompletion(Completion<PFErrorRef>::failure(PFError::errorWithDomain("test", 1)));
  b.send(5);
  EXPECT_TRUE(recorder->failed);
  EXPECT_EQ(recorder->values.size(), 2u);
  EXPECT_EQ(recorder->eventsAfterCompletion, 0);
}

TEST(SwitchToLatest, FollowsTheLatestInnerAndCancelsThePrevious) {
  PassthroughSubject<AnyPublisher<int>> outer;
  PassthroughSubject<int> first, second;
  int firstCancels = 0;
  auto recorder = Recorder<int>::attach(outer.switchToLatest());
  // The hook sits on the inner publisher, so it counts cancels made by switchToLatest itself.
  outer.send(first.handleEvents({.receiveCancel = [&] { ++firstCancels; }}));
  first.send(1);
  outer.send(second);
  EXPECT_EQ(firstCancels, 1);
  // Lost, since the first inner was cancelled when the second arrived.
  first.send(2);
  second.send(3);
  outer.sendCompletion(Completion<Never>::finished());
  EXPECT_EQ(recorder->completions, 0);  // the current inner is still running
  second.sendCompletion(Completion<Never>::finished());
  EXPECT_EQ(recorder->values, (std::vector<int>{1, 3}));
  EXPECT_EQ(recorder->completions, 1);
}

TEST(Debounce, PassesTheLatestValueAfterAQuietPeriodOnTheManualClock) {
  PFScopedManualClock clock;
  PassthroughSubject<int> subject;
  std::vector<std::pair<int, double>> got;
  auto token = subject.debounce(0.5, PFRunLoop::main()).sink([&](int v) {
    EXPECT_TRUE(PFIsMainThread());
    got.emplace_back(v, clock.clock().now());
  });
  const double start = clock.clock().now();
  subject.send(1);
  clock.advance(0.3);
  // Restarts the quiet period: 2 arrives at 0.3 and is due at 0.3 + 0.5 = 0.8, while 1 is never
  // delivered.
  subject.send(2);
  clock.advance(0.3);  // 0.3 since 2: not yet
  EXPECT_TRUE(got.empty());
  clock.advance(0.2);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, 2);
  EXPECT_DOUBLE_EQ(got[0].second, start + 0.8);
  subject.send(3);
  token.cancel();
  // Longer than the 0.5 period, so a timer that survived the cancel would fire here and add a
  // second entry.
  clock.advance(1.0);
  EXPECT_EQ(got.size(), 1u);
}

TEST(Debounce, FinishingPassesOnThePendingValueFirst) {
  PFScopedManualClock clock;
  PassthroughSubject<int> subject;
  auto recorder = Recorder<int>::attach(subject.debounce(1.0, PFRunLoop::main()));
  subject.send(1);
  subject.sendCompletion(Completion<Never>::finished());
  // No time passes, yet this delivers the value and the completion: finishing does not wait out
  // the 1.0 period. The timer count below shows that none is left behind.
  clock.advance(0.0);
  EXPECT_EQ(recorder->values, (std::vector<int>{1}));
  EXPECT_EQ(recorder->completions, 1);
  EXPECT_EQ(clock.clock().pendingTimerCount(), 0u);
}

TEST(ReceiveOn, DeliversInOrderOnTheMainLoopNeverInline) {
  PassthroughSubject<int> subject;
  auto recorder = Recorder<int>::attach(subject.receiveOn(PFRunLoop::main()), Demand::max(2));
  std::thread worker([&] {
    for (int i = 0; i < 5; ++i) subject.send(i);
    subject.sendCompletion(Completion<Never>::finished());
  });
  // After the join all sends have been made, so the empty recorder below proves that nothing was
  // delivered on the worker thread.
  worker.join();
  // Sent after the completion, so it must not appear.
  subject.send(99);
  EXPECT_TRUE(recorder->values.empty());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return recorder->values.size() == 2; }));
  // The wait above stops at the second value; this runs what is still queued, so that the
  // completion is in before it is checked.
  PFRunLoop::main().runPending();
  EXPECT_EQ(recorder->values, (std::vector<int>{0, 1}));  // demand passes upstream: 2..4 were never asked for
  EXPECT_EQ(recorder->completions, 1);
}

TEST(ReceiveOn, NothingAfterCancel) {
  PassthroughSubject<int> subject;
  int calls = 0;
  auto token = subject.receiveOn(PFRunLoop::main()).sink([&](int) { ++calls; });
  subject.send(1);
  // The value was sent before the cancel but is still waiting for the loop. Running the loop must
  // not deliver it any more.
  token.cancel();
  PFRunLoop::main().runPending();
  EXPECT_EQ(calls, 0);
}
