/*
 * Checks a publisher that combines the latest value of each upstream in a list into one vector per
 * emission. Tests with subjects send values by hand and compare what a Recorder, or a sink in the
 * threaded test, collected. Tests about demand and subscription timing use hand-written upstreams,
 * whose requests and cancels can be counted. Position in the input list fixes position in every
 * emitted vector, and the expected lists rely on that.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "MentorixKit/core/observation/MXKCombineLatestMany.h"
#include "platform/publish/tests/Recorder.h"

namespace {

using pub::Demand;
using Subject = pub::PassthroughSubject<int, int>;
using Combined = Publishers::MXKCombineLatestMany<pub::AnyPublisher<int, int>>;
using Lists = std::vector<std::vector<int>>;

// Type-erases each subject through the vector's range constructor and keeps the order, so index i
// of an emitted list belongs to subjects[i]. Tests go on sending through the originals, which
// works only while a type-erased copy reaches the same subscribers.
Combined combine(const std::vector<Subject>& subjects) {
  return Combined(std::vector<pub::AnyPublisher<int, int>>(subjects.begin(), subjects.end()));
}

TEST(MXKCombineLatestManyTest, NoPublishersGiveOneEmptyListThenFinish) {
  // With no inputs there is nothing to wait for. A demand of one is enough for both the empty list
  // and the completion, since completion uses up no demand.
  for (Demand demand : {Demand::unlimited(), Demand::max(1)}) {
    auto recorder = Recorder<std::vector<int>, int>::attach(Combined({}), demand);
    EXPECT_EQ(recorder->subscriptions, 1);
    // One element that is itself an empty list, which differs from having received no list at all.
    EXPECT_EQ(recorder->values, Lists({{}}));
    EXPECT_EQ(recorder->completions, 1);
    EXPECT_FALSE(recorder->failed);
  }
}

TEST(MXKCombineLatestManyTest, OnePublisherGivesOneElementLists) {
  std::vector<Subject> subjects(1);
  auto recorder = Recorder<std::vector<int>, int>::attach(combine(subjects));
  subjects[0].send(1);
  subjects[0].send(2);
  subjects[0].sendCompletion(pub::Completion<int>::finished());
  EXPECT_EQ(recorder->values, Lists({{1}, {2}}));
  EXPECT_EQ(recorder->completions, 1);
}

TEST(MXKCombineLatestManyTest, PublishesOnceEveryInputHasAValueThenTheLatestOfEach) {
  std::vector<Subject> subjects(3);
  auto recorder = Recorder<std::vector<int>, int>::attach(combine(subjects));
  subjects[0].send(1);
  subjects[2].send(30);
  // Replaces the 1 before any list exists. Slot 1 is still empty here, so the 1 never shows up and
  // the first list starts with 2.
  subjects[0].send(2);
  EXPECT_TRUE(recorder->values.empty());
  // Fills the last empty slot and gives {2, 20, 30}. From here each send gives one list with just
  // that slot changed: 21 gives {2, 21, 30}, then 31 gives {2, 21, 31}.
  subjects[1].send(20);
  subjects[1].send(21);
  subjects[2].send(31);
  EXPECT_EQ(recorder->values, Lists({{2, 20, 30}, {2, 21, 30}, {2, 21, 31}}));
}

TEST(MXKCombineLatestManyTest, FinishesWhenTheLastInputFinishesUsingTheLatestOfFinishedOnes) {
  std::vector<Subject> subjects(2);
  auto recorder = Recorder<std::vector<int>, int>::attach(combine(subjects));
  subjects[0].send(1);
  // A finished input keeps its last value in its slot, so the 1 still appears in both later lists.
  // Completion has to wait, because the other input can still change the result.
  subjects[0].sendCompletion(pub::Completion<int>::finished());
  EXPECT_EQ(recorder->completions, 0);
  subjects[1].send(10);
  subjects[1].send(11);
  EXPECT_EQ(recorder->completions, 0);
  subjects[1].sendCompletion(pub::Completion<int>::finished());
  EXPECT_EQ(recorder->values, Lists({{1, 10}, {1, 11}}));
  EXPECT_EQ(recorder->completions, 1);
  EXPECT_FALSE(recorder->failed);
}

TEST(MXKCombineLatestManyTest, FirstFailureEndsTheCombinationAndCancelsTheOthers) {
  std::vector<Subject> subjects(3);
  // Declared before the recorder and so destroyed after it, because the hooks below write to it by
  // reference.
  std::vector<int> cancels(3, 0);
  std::vector<pub::AnyPublisher<int, int>> inputs;
  for (int i = 0; i < 3; ++i) {
    pub::EventHooks<int, int> hooks;
    hooks.receiveCancel = [&cancels, i] { ++cancels[i]; };
    inputs.push_back(subjects[i].handleEvents(hooks));
  }
  auto recorder = Recorder<std::vector<int>, int>::attach(Combined(inputs));
  // Only the third send completes a list, so this loop gives {0, 1, 2} and nothing before it.
  for (int i = 0; i < 3; ++i) subjects[i].send(i);
  subjects[1].sendCompletion(pub::Completion<int>::failure(5));
  // Both calls come after the failure 5 has ended the combination. The 9 must not give {9, 1, 2},
  // and the second failure must not count as another completion.
  subjects[0].send(9);
  subjects[2].sendCompletion(pub::Completion<int>::failure(6));
  EXPECT_EQ(recorder->values, Lists({{0, 1, 2}}));
  EXPECT_EQ(recorder->completions, 1);
  EXPECT_TRUE(recorder->failed);
  // The input that failed has already ended and gets no cancel; the two still running get one
  // each.
  EXPECT_EQ(cancels, std::vector<int>({1, 0, 1}));
}

TEST(MXKCombineLatestManyTest, CancelReachesEachUpstreamOnce) {
  std::vector<Subject> subjects(2);
  std::vector<int> cancels(2, 0);
  std::vector<pub::AnyPublisher<int, int>> inputs;
  for (int i = 0; i < 2; ++i) {
    pub::EventHooks<int, int> hooks;
    hooks.receiveCancel = [&cancels, i] { ++cancels[i]; };
    inputs.push_back(subjects[i].handleEvents(hooks));
  }
  auto recorder = Recorder<std::vector<int>, int>::attach(Combined(inputs));
  subjects[0].send(1);
  subjects[1].send(2);
  recorder->cancel();
  // Would give {3, 2} if the cancelled combination still listened.
  subjects[0].send(3);
  EXPECT_EQ(recorder->values, Lists({{1, 2}}));
  EXPECT_EQ(cancels, std::vector<int>({1, 1}));
}

// An upstream that records requests and cancels, and hands out its
// subscription as often as told.
class ManualUpstream final : public pub::Publisher<int, int>,
                             public pub::Subscription,
                             public std::enable_shared_from_this<ManualUpstream> {
 public:
  void receiveSubscriber(const pub::SubscriberRef<int, int>& s) override {
    subscriber = s;
    handOut();
  }
  // Needs a stored subscriber and an object owned by a shared_ptr, since shared_from_this throws
  // otherwise. The upstream is its own subscription, so requests and cancels come back to the
  // counters below.
  void handOut() { subscriber->receiveSubscription(shared_from_this()); }
  // Adds up all requests, so the tests compare totals and not the latest request.
  void request(Demand demand) override { requested += demand; }
  void cancel() override { ++cancels; }
  pub::SubscriberRef<int, int> subscriber;
  Demand requested = Demand::none();
  int cancels = 0;
};

TEST(MXKCombineLatestManyTest, DemandGoesToEveryUpstream) {
  auto first = std::make_shared<ManualUpstream>(), second = std::make_shared<ManualUpstream>();
  // The first demand is requested at the start, the second is what the recorder adds after each
  // list it receives.
  auto recorder = Recorder<std::vector<int>, int>::attach(
      Combined({pub::AnyPublisher<int, int>(first), pub::AnyPublisher<int, int>(second)}), Demand::max(2),
      Demand::max(1));
  EXPECT_EQ(first->requested, Demand::max(2));
  EXPECT_EQ(second->requested, Demand::max(2));
  EXPECT_EQ(first->subscriber->receive(1), Demand::none()) << "no list yet, so nothing more is asked";
  // Completes {1, 2}, for which the recorder asks one more. That one reaches the first upstream as
  // a request, making 2 + 1 = 3, and this one as the return value, so its recorded total stays 2.
  EXPECT_EQ(second->subscriber->receive(2), Demand::max(1));
  EXPECT_EQ(first->requested, Demand::max(3)) << "the other upstream is asked for the extra demand";
  EXPECT_EQ(second->requested, Demand::max(2)) << "the sender gets it as its return value";
  EXPECT_EQ(recorder->values, Lists({{1, 2}}));

  // A second subscription for a slot is refused.
  second->handOut();
  EXPECT_EQ(second->cancels, 1);
  recorder->cancel();
  EXPECT_EQ(first->cancels, 1);
  // One cancel came from the refused second subscription, the other from cancelling the
  // combination.
  EXPECT_EQ(second->cancels, 2);
}

TEST(MXKCombineLatestManyTest, SubscriberGetsItsSubscriptionWhenTheLastUpstreamHandsOutItsOwn) {
  // An upstream that hands out later than on subscription.
  struct Late final : pub::Publisher<int, int> {
    void receiveSubscriber(const pub::SubscriberRef<int, int>& s) override { subscriber = s; }
    pub::SubscriberRef<int, int> subscriber;
  };
  auto late = std::make_shared<Late>();
  auto early = std::make_shared<ManualUpstream>();
  auto recorder = Recorder<std::vector<int>, int>::attach(
      Combined({pub::AnyPublisher<int, int>(early), pub::AnyPublisher<int, int>(late)}));
  EXPECT_EQ(recorder->subscriptions, 0);
  // Serves purely as a subscription here; it never gets a subscriber, so handOut must not be
  // called on it.
  auto lateSubscription = std::make_shared<ManualUpstream>();
  late->subscriber->receiveSubscription(lateSubscription);
  EXPECT_EQ(recorder->subscriptions, 1);
  // The recorder's demand can only be passed on once every slot has a subscription, so it arrives
  // with the late one.
  EXPECT_EQ(lateSubscription->requested, Demand::unlimited());
  recorder->cancel();
}

// Lets the death test build an Inner directly, without a publisher or recorder around it.
struct NullSubscriber final : pub::Subscriber<std::vector<int>, int> {
  void receiveSubscription(const pub::SubscriptionRef&) override {}
  pub::Demand receive(const std::vector<int>&) override { return pub::Demand::none(); }
  void receiveCompletion(const pub::Completion<int>&) override {}
};

TEST(MXKCombineLatestManyDeathTest, ProgrammingErrorsAreFatal) {
  // Makes the child process run the test again from the start up to the fatal statement, instead
  // of going on from a fork, which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto upstream = std::make_shared<ManualUpstream>();
  auto recorder = Recorder<std::vector<int>, int>::attach(Combined({pub::AnyPublisher<int, int>(upstream)}));
  EXPECT_DEATH(recorder->request(Demand::none()), "demand > 0");
  // Built for two upstreams, so slots 0 and 1 are valid. The calls below use 2, the first index
  // past the end, and 5.
  auto inner = std::make_shared<Combined::Inner>(std::make_shared<NullSubscriber>(), 2);
  EXPECT_DEATH((void)inner->receive(1, 2), "beyond the 2 upstreams");
  EXPECT_DEATH(inner->receiveCompletion(pub::Completion<int>::finished(), 5), "beyond the 2 upstreams");
  recorder->cancel();
}

TEST(MXKCombineLatestManyTest, ConcurrentSendsGiveCompleteLists) {
  std::vector<pub::PassthroughSubject<int>> subjects(3);
  std::atomic<int> lists{0}, malformed{0};
  std::vector<int> last;
  // Guards last, because the sink can run on whichever thread is sending.
  std::mutex mutex;
  auto token = Publishers::MXKCombineLatestMany<pub::AnyPublisher<int>>(
                   std::vector<pub::AnyPublisher<int>>(subjects.begin(), subjects.end()))
                   .sink([&](const std::vector<int>& list) {
                     ++lists;
                     if (list.size() != 3) ++malformed;
                     std::lock_guard lock(mutex);
                     last = list;
                   });
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&, t] {
      // Ranges do not overlap: thread 2 sends 2000 to 2299. How many lists come out depends on how
      // the threads interleave, so the count is only checked to be above zero.
      for (int i = 0; i < 300; ++i) subjects[t].send(t * 1000 + i);
    });
  for (auto& thread : threads) thread.join();
  // All threads have been joined, so these sends are in order and fix the final list: slot t ends
  // with -t, whatever the threads left behind.
  for (int t = 0; t < 3; ++t) subjects[t].send(-t);
  EXPECT_GT(lists.load(), 0);
  EXPECT_EQ(malformed.load(), 0);
  EXPECT_EQ(last, std::vector<int>({0, -1, -2}));
}

}  // namespace
