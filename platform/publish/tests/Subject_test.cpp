/*
 * Checks how subjects honour demand, completion and cancellation, mostly by sending on the test's
 * own thread and comparing what a Recorder or a sink closure collected. Single-threaded sends can
 * be checked as soon as send() returns; the last test uses several threads and checks only after
 * joining them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/foundation/PFError.h"
#include "platform/publish/Publish.h"
#include "platform/publish/tests/Recorder.h"

using namespace pub;

TEST(Subject, SubscriberAskingForTwoGetsTwoThenMoreOnRequest) {
  PassthroughSubject<int> subject;
  auto recorder = Recorder<int>::attach(subject, Demand::max(2));
  for (int i = 1; i <= 4; ++i) subject.send(i);
  EXPECT_EQ(recorder->values, (std::vector<int>{1, 2}));  // 3 and 4 found no demand
  // Demand counts from now on: 5 uses it up and 6 is dropped, while 3 and 4 do not come back.
  recorder->request(Demand::max(1));
  subject.send(5);
  subject.send(6);
  EXPECT_EQ(recorder->values, (std::vector<int>{1, 2, 5}));
}

TEST(Subject, DemandReturnedFromReceiveKeepsValuesFlowing) {
  PassthroughSubject<int> subject;
  // Value 0 uses the initial demand of one and its receive returns one more, which admits value 1,
  // and so on through all five.
  auto recorder = Recorder<int>::attach(subject, Demand::max(1), Demand::max(1));
  for (int i = 0; i < 5; ++i) subject.send(i);
  EXPECT_EQ(recorder->values.size(), 5u);
}

TEST(Subject, NothingAfterCompletionAndLateSubscribersGetTheCompletion) {
  PassthroughSubject<int, PFErrorRef> subject;
  auto recorder = Recorder<int, PFErrorRef>::attach(subject);
  subject.send(1);
  subject.sendCompletion(Completion<PFErrorRef>::failure(PFError::errorWithDomain("test", 1)));
  subject.send(2);
  // The first completion stands: this one must neither raise the count nor turn failed back to
  // false.
  subject.sendCompletion(Completion<PFErrorRef>::finished());
  EXPECT_EQ(recorder->values, (std::vector<int>{1}));
  EXPECT_EQ(recorder->completions, 1);
  EXPECT_TRUE(recorder->failed);
  EXPECT_EQ(recorder->eventsAfterCompletion, 0);

  auto late = Recorder<int, PFErrorRef>::attach(subject);
  EXPECT_EQ(late->subscriptions, 1);
  EXPECT_EQ(late->completions, 1);
}

TEST(Subject, ValueHandlerCanCancelItsOwnSubscription) {
  PassthroughSubject<int> subject;
  std::vector<int> got;
  // Declared before the sink so that the closure can capture it; 2 is recorded before the cancel,
  // hence it is in the result.
  AnyCancellable token;
  token = subject.sink([&](int v) {
    got.push_back(v);
    if (v == 2) token.cancel();
  });
  for (int i = 1; i <= 4; ++i) subject.send(i);
  EXPECT_EQ(got, (std::vector<int>{1, 2}));
}

TEST(Subject, HandlerCanReleaseItsOwnToken) {
  PassthroughSubject<int> subject;
  int calls = 0;
  auto token = std::make_unique<AnyCancellable>();
  *token = subject.sink([&](int) {
    ++calls;
    token.reset();  // destroys the token (and cancels) while the handler runs
  });
  subject.send(1);
  subject.send(2);
  EXPECT_EQ(calls, 1);
}

TEST(Subject, ReleasingTheTokenCancelsAndStoredTokensLiveWithTheirSet) {
  PassthroughSubject<int> subject;
  int calls = 0;
  { auto token = subject.sink([&](int) { ++calls; }); }
  subject.send(1);
  EXPECT_EQ(calls, 0);

  AnyCancellableSet set;
  std::vector<AnyCancellable> list;
  // storeIn takes over the temporary token, which would otherwise cancel at the end of the
  // statement.
  subject.sink([&](int) { ++calls; }).storeIn(set);
  subject.sink([&](int) { ++calls; }).storeIn(list);
  subject.send(1);
  EXPECT_EQ(calls, 2);
  set.clear();
  list.clear();
  subject.send(1);
  EXPECT_EQ(calls, 2);
}

TEST(CurrentValueSubject, NewSubscriberGetsCurrentValueWhenItAsks) {
  CurrentValueSubject<int> subject(1);
  subject.send(2);
  auto lazy = Recorder<int>::attach(subject, Demand::none());
  EXPECT_TRUE(lazy->values.empty());
  subject.send(3);  // no demand: owed, not queued
  // Only the latest value is owed: 3 has replaced 2, so one unit of demand yields 3 alone.
  lazy->request(Demand::max(1));
  EXPECT_EQ(lazy->values, (std::vector<int>{3}));
  auto eager = Recorder<int>::attach(subject);
  subject.send(4);
  EXPECT_EQ(eager->values, (std::vector<int>{3, 4}));
  EXPECT_EQ(subject.value(), 4);
}

// Several threads send while another cancels: each value reaches the sink at
// most once, the sink never runs on two threads at once, and nothing arrives
// after cancel() returns. Run under the sanitizer build too.
TEST(Subject, ConcurrentSendsAndCancelFromAnotherThread) {
  PassthroughSubject<int> subject;
  auto doubled = subject.map([](int v) { return v * 2; }).removeDuplicates();
  std::atomic<int> received{0};
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::atomic<bool> cancelled{false};
  std::atomic<int> afterCancel{0};
  auto token = std::make_unique<AnyCancellable>(doubled.sink([&](int) {
    // A previous count other than zero means another thread is still in the handler.
    if (inside.fetch_add(1) != 0) overlapped = true;
    if (cancelled) ++afterCancel;
    ++received;
    inside.fetch_sub(1);
  }));
  // Holds the senders back until all four exist, so that their sends overlap.
  std::atomic<bool> go{false};
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t)
    senders.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      // Ranges such as 0 to 1999 and 10000 to 11999 never meet, so removeDuplicates has no equal
      // neighbours to drop and 4 * 2000 = 8000 is the upper bound.
      for (int i = 0; i < 2000; ++i) subject.send(t * 10000 + i);
    });
  go = true;
  while (received < 1000) std::this_thread::yield();
  token->cancel();
  // Set only after cancel() has returned, so a handler that sees it true ran too late.
  cancelled = true;
  for (auto& s : senders) s.join();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(afterCancel, 0);
  EXPECT_LE(received, 8000);
}
