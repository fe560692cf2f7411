/*
 * Drives the delta publisher with hand-made snapshots and checks the additions, changed elements
 * and removed identifiers it derives from each pair. Snapshots go in through a subject, or through
 * a manual upstream where the timing of the subscription matters, and a recorder on the far side
 * collects the deltas. The publisher carries state from one snapshot to the next, so the order of
 * sends decides every expected value. Demand, cancellation, completion and concurrent sends are
 * checked on the same chain.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "MentorixKit/core/observation/MXKDeltaPublisher.h"
#include "platform/publish/tests/Recorder.h"

namespace {

using pub::Demand;

// The identifier and the equality are separate on purpose: two items with one key but different
// text are the same element, changed.
struct Item {
  int key;
  std::string text;
  int id() const { return key; }
  bool operator==(const Item&) const = default;
};
using Snapshot = std::vector<Item>;
using Deltas = Publishers::MXKDeltaPublisher<pub::AnyPublisher<Snapshot>>;
using Delta = Deltas::Delta;

const Item a{1, "a"}, b{2, "b"}, c{3, "c"};
// These reuse the keys of a and b, so they count as changes and not as new elements. b2 and b3
// differ only in text, which lets a snapshot hold one identifier twice.
const Item a2{1, "a changed"}, b2{2, "b changed"}, b3{2, "b again"};

TEST(MXKDeltaPublisherTest, DeltaBetweenSuccessiveSnapshots) {
  struct Case {
    const char* name;
    Snapshot previous, next;
    Delta expected;  // subtractions compared without order
  } cases[] = {
      {"first snapshot adds everything", {}, {a, b}, {{a, b}, {}, {}}},
      {"same snapshot gives an empty delta", {a, b}, {a, b}, {}},
      {"a move alone is no update", {a, b}, {b, a}, {}},
      {"changed element", {a, b}, {a, b2}, {{}, {b2}, {}}},
      {"removed element", {a, b}, {a}, {{}, {}, {2}}},
      {"everything removed", {a, b}, {}, {{}, {}, {1, 2}}},
      {"snapshot order kept", {a, b}, {c, b2, a2}, {{c}, {b2, a2}, {}}},
      {"one identifier twice: first compared, second added", {a, b}, {b2, b3}, {{b3}, {b2}, {1}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    pub::PassthroughSubject<Snapshot> snapshots;
    auto recorder = Recorder<Delta>::attach(Deltas(snapshots));
    // The first send only sets the state to compare with; the delta under test is the second one,
    // values[1].
    snapshots.send(test.previous);
    snapshots.send(test.next);
    ASSERT_EQ(recorder->values.size(), 2u);
    Delta delta = recorder->values[1];
    // Sorting makes the removed identifiers comparable, since their order is not part of the
    // contract. Additions and changes stay unsorted because they must follow the snapshot's order.
    std::sort(delta.subtractions.begin(), delta.subtractions.end());
    EXPECT_EQ(delta, test.expected);
  }
}

TEST(MXKDeltaPublisherTest, StateKeepsTheLastElementOfAnIdentifier) {
  pub::PassthroughSubject<Snapshot> snapshots;
  auto recorder = Recorder<Delta>::attach(Deltas(snapshots));
  // Both items have key 2, so the later one, b3, is what the state holds afterwards.
  snapshots.send({b2, b3});
  snapshots.send({b3});
  snapshots.send({b2});
  ASSERT_EQ(recorder->values.size(), 3u);
  // Empty because b3 is compared with the stored b3. Had b2 been kept, this would report b3 as
  // changed.
  EXPECT_EQ(recorder->values[1], Delta{});
  EXPECT_EQ(recorder->values[2], (Delta{{}, {b2}, {}}));
}

// An upstream that hands out its subscription only when told, and records
// what is asked of it.
class DeltaManualUpstream final : public pub::Publisher<Snapshot>,
                             public pub::Subscription,
                             public std::enable_shared_from_this<DeltaManualUpstream> {
 public:
  void receiveSubscriber(const pub::SubscriberRef<Snapshot, pub::Never>& s) override { subscriber = s; }
  // Needs receiveSubscriber to have run first, as the subscriber is null until then, and needs the
  // object to be owned by a shared_ptr for shared_from_this.
  void handOut() { subscriber->receiveSubscription(shared_from_this()); }
  void request(Demand demand) override { requested += demand; }
  void cancel() override { ++cancels; }
  pub::SubscriberRef<Snapshot, pub::Never> subscriber;
  Demand requested = Demand::none();
  int cancels = 0;
};

TEST(MXKDeltaPublisherTest, DemandAndCancelPassThroughToTheUpstream) {
  auto upstream = std::make_shared<DeltaManualUpstream>();
  // The recorder asks for 2 at the start and returns 1 more for each value it receives.
  auto recorder = Recorder<Delta>::attach(Deltas(pub::AnyPublisher<Snapshot>(upstream)), Demand::max(2),
                                          Demand::max(1));
  upstream->handOut();  // a request made before the upstream's subscription is kept
  EXPECT_EQ(upstream->requested, Demand::max(2));
  recorder->request(Demand::max(3));
  // The new request is added to the first: 2 + 3 = 5.
  EXPECT_EQ(upstream->requested, Demand::max(5));
  EXPECT_EQ(upstream->subscriber->receive({a}), Demand::max(1)) << "the downstream's extra demand goes back";

  // Holding the subscription itself allows a second cancel and a late snapshot after the recorder
  // has let go.
  auto subscription = std::dynamic_pointer_cast<Deltas::DeltaSubscription>(upstream->subscriber);
  ASSERT_TRUE(subscription);
  recorder->cancel();
  subscription->cancel();
  // Two cancels from downstream reach the upstream as one.
  EXPECT_EQ(upstream->cancels, 1);
  // A snapshot arriving after cancel asks for nothing more and yields no delta, so the recorder
  // still has just the one from {a}.
  EXPECT_EQ(subscription->receive({a, b}), Demand::none());
  EXPECT_EQ(recorder->values.size(), 1u);
  // A subscription handed out after cancel is cancelled at once.
  upstream->handOut();
  EXPECT_EQ(upstream->cancels, 2);
}

TEST(MXKDeltaPublisherTest, CompletionsAreForwarded) {
  for (bool fail : {false, true}) {
    pub::PassthroughSubject<Snapshot, int> snapshots;
    using Failing = Publishers::MXKDeltaPublisher<pub::PassthroughSubject<Snapshot, int>>;
    auto recorder = Recorder<Failing::Delta, int>::attach(Failing(snapshots));
    snapshots.send({a});
    snapshots.sendCompletion(fail ? pub::Completion<int>::failure(7) : pub::Completion<int>::finished());
    EXPECT_EQ(recorder->values.size(), 1u);
    EXPECT_EQ(recorder->completions, 1);
    EXPECT_EQ(recorder->failed, fail);
  }
}

TEST(MXKDeltaPublisherTest, SnapshotsFromSeveralThreadsAreComparedAgainstAConsistentState) {
  // Every snapshot holds one element, so whatever the interleaving the
  // additions and subtractions of all deltas must net to exactly one.
  pub::PassthroughSubject<Snapshot> snapshots;
  auto recorder = Recorder<Delta>::attach(Deltas(snapshots));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Each thread cycles through seven keys of its own, for example 1000 to 1006 for t = 1. The
      // text never changes, so no delta can hold a changed element.
      for (int i = 0; i < 250; ++i) snapshots.send({Item{t * 1000 + i % 7, "x"}});
    });
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(recorder->values.size(), 1000u);
  // The first delta adds one element and removes none. Each later one either repeats the key (0
  // and 0) or swaps it (1 and 1), so the sum stays 1. A comparison against a stale state would
  // break that.
  long net = 0;
  for (const auto& delta : recorder->values)
    net += static_cast<long>(delta.additions.size()) - static_cast<long>(delta.subtractions.size());
  EXPECT_EQ(net, 1);
}

}  // namespace
