/*
 * Checks publishers whose outcome is fixed or made once, mainly how they treat demand: a value
 * waits until it is asked for, while a completion without a value does not. Recorders attached
 * with no demand show the waiting, and a later request() releases the value.
 */
#include <gtest/gtest.h>

#include "platform/foundation/PFError.h"
#include "platform/publish/Publish.h"
#include "platform/publish/tests/Recorder.h"

using namespace pub;

TEST(Just, WaitsForDemandThenSendsAndFinishes) {
  auto recorder = Recorder<int>::attach(Just(7), Demand::none());
  EXPECT_TRUE(recorder->values.empty());
  EXPECT_EQ(recorder->completions, 0);
  // One request brings both the value and the completion; finishing takes no demand of its own.
  recorder->request(Demand::max(1));
  EXPECT_EQ(recorder->values, (std::vector<int>{7}));
  EXPECT_EQ(recorder->completions, 1);
}

TEST(EmptyAndFail, CompleteWithoutDemand) {
  auto empty = Recorder<int>::attach(Empty<int>(), Demand::none());
  EXPECT_EQ(empty->completions, 1);
  EXPECT_FALSE(empty->failed);
  auto fail = Recorder<int, PFErrorRef>::attach(Fail<int, PFErrorRef>(PFError::errorWithDomain("t", 1)), Demand::none());
  EXPECT_EQ(fail->completions, 1);
  EXPECT_TRUE(fail->failed);
}

TEST(Future, RunsAtOnceAndEverySubscriberGetsTheOneOutcome) {
  int runs = 0;
  // Keeps the promise beyond the closure, so the test can settle the future after subscribers have
  // attached.
  std::optional<Future<int, PFErrorRef>::Promise> promise;
  Future<int, PFErrorRef> future([&](auto p) {
    ++runs;
    promise = p;
  });
  // The closure has run before anyone subscribed.
  EXPECT_EQ(runs, 1);
  auto early = Recorder<int, PFErrorRef>::attach(future, Demand::none());
  auto eager = Recorder<int, PFErrorRef>::attach(future);
  promise->succeed(4);
  promise->fail(PFError::errorWithDomain("t", 1));  // the first outcome stays
  EXPECT_EQ(eager->values, (std::vector<int>{4}));
  EXPECT_EQ(eager->completions, 1);
  EXPECT_TRUE(early->values.empty());  // waits for its demand
  early->request(Demand::max(1));
  EXPECT_EQ(early->values, (std::vector<int>{4}));
  // Subscribing after the outcome replays the stored value and does not run the closure again.
  auto late = Recorder<int, PFErrorRef>::attach(future);
  EXPECT_EQ(late->values, (std::vector<int>{4}));
  EXPECT_EQ(late->completions, 1);
  EXPECT_EQ(runs, 1);
}

TEST(Future, FailureReachesLateSubscribersWithoutDemand) {
  Future<int, PFErrorRef> future([](auto p) { p.fail(PFError::errorWithDomain("t", 9)); });
  auto late = Recorder<int, PFErrorRef>::attach(future, Demand::none());
  EXPECT_TRUE(late->failed);
  EXPECT_EQ(late->completions, 1);
}

TEST(Deferred, MakesAPublisherPerSubscriber) {
  int made = 0;
  Deferred<int> deferred([&] {
    ++made;
    // Reads the counter at the time of the call, so the values 1 and 2 below show that each
    // subscriber caused its own call.
    return Just(made).eraseToAnyPublisher();
  });
  EXPECT_EQ(made, 0);
  auto a = Recorder<int>::attach(deferred);
  auto b = Recorder<int>::attach(deferred);
  EXPECT_EQ(a->values, (std::vector<int>{1}));
  EXPECT_EQ(b->values, (std::vector<int>{2}));
}
