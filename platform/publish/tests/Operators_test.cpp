/*
 * Runs each operator on fixed input or hand-driven subjects and compares the values, completions
 * and cancels that come out. Fixed lists go through collect(), which gathers what arrives during
 * subscribing. Tests about demand attach a Recorder with a small demand and raise it with
 * request(), so each step shows how far the chain has moved.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/PFError.h"
#include "platform/publish/Publish.h"
#include "platform/publish/tests/Recorder.h"

using namespace pub;

namespace {
// Returns as soon as sink() does, so it suits only publishers that deliver synchronously while
// being subscribed to.
std::vector<int> collect(const AnyPublisher<int>& publisher) {
  std::vector<int> out;
  auto token = publisher.sink([&](int v) { out.push_back(v); });
  return out;
}
// Sends the list and then finishes, because the Empty behind it completes at once.
AnyPublisher<int> numbers(std::vector<int> values) { return Empty<int>().prepend(std::move(values)); }
}  // namespace

TEST(Operators, PointwiseOperatorsOnAFixedInput) {
  // One publisher serves all cases; each subscription gets the whole list from the start.
  const auto input = numbers({1, 2, 2, 3, 3, 3, 4, 1});
  struct Case {
    const char* name;
    AnyPublisher<int> publisher;
    std::vector<int> expected;
  } cases[] = {
      {"map", input.map([](int v) { return v * 10; }), {10, 20, 20, 30, 30, 30, 40, 10}},
      {"filter", input.filter([](int v) { return v % 2 == 1; }), {1, 3, 3, 3, 1}},
      {"compactMap", input.compactMap([](int v) { return v > 2 ? std::optional<int>(v) : std::nullopt; }), {3, 3, 3, 4}},
      {"removeDuplicates", input.removeDuplicates(), {1, 2, 3, 4, 1}},
      {"removeDuplicatesBy", input.removeDuplicatesBy([](int a, int b) { return b <= a; }), {1, 2, 3, 4}},
      {"dropFirst", input.dropFirst(3), {3, 3, 3, 4, 1}},
      {"first", input.first(), {1}},
      {"firstWhere", input.firstWhere([](int v) { return v > 2; }), {3}},
      {"scan", input.scan<int>(0, [](int sum, int v) { return sum + v; }), {1, 3, 5, 8, 11, 14, 18, 19}},
      {"prepend", input.first().prepend(std::vector<int>{8, 9}), {8, 9, 1}},
  };
  // The last 1 tells the variants apart: removeDuplicates keeps it because it compares with the 4
  // just before, while removeDuplicatesBy drops it because 1 <= 4. In scan the sums start at 0 +
  // 1, and the 0 is not sent.
  for (const auto& c : cases) EXPECT_EQ(collect(c.publisher), c.expected) << c.name;
}

TEST(Operators, StatefulOperatorsKeepStatePerSubscription) {
  PassthroughSubject<int> subject;
  auto deduped = subject.removeDuplicates().dropFirst();
  auto a = Recorder<int>::attach(deduped);
  subject.send(1);
  subject.send(1);
  subject.send(2);
  // Joins after 2 was sent and starts with nothing remembered: its first 2 counts as new and is
  // used up by dropFirst, so only 3 arrives. For `a` the same 2 is a duplicate.
  auto b = Recorder<int>::attach(deduped);
  subject.send(2);
  subject.send(3);
  EXPECT_EQ(a->values, (std::vector<int>{2, 3}));
  EXPECT_EQ(b->values, (std::vector<int>{3}));
}

// A subscriber that asks for two gets two through a chain that drops values;
// the chain asks its upstream for a replacement of each dropped value.
TEST(Operators, BackpressureThroughOperators) {
  auto source = Just(0).prepend(std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8});  // 1..8, then 0
  auto recorder = Recorder<int>::attach(
      source.filter([](int v) { return v % 2 == 0; }).map([](int v) { return v * 10; }).dropFirst(), Demand::max(2));
  // 1, 3 and 5 fall to the filter and 20 to dropFirst. Each of these drops asks for one more, so
  // the demand of two is met by 4 and 6.
  EXPECT_EQ(recorder->values, (std::vector<int>{40, 60}));
  EXPECT_EQ(recorder->completions, 0);
  recorder->request(Demand::max(1));
  // 7 is dropped and replaced by 8, which gives 80.
  EXPECT_EQ(recorder->values, (std::vector<int>{40, 60, 80}));
  recorder->request(Demand::max(5));
  // Only the 0 is left, so the stream finishes with demand to spare.
  EXPECT_EQ(recorder->values, (std::vector<int>{40, 60, 80, 0}));
  EXPECT_EQ(recorder->completions, 1);
}

TEST(Operators, PrependWaitsForDemandAndCarriesItToTheUpstream) {
  PassthroughSubject<int> subject;
  auto recorder = Recorder<int>::attach(subject.prepend(std::vector<int>{1, 2}), Demand::max(1));
  EXPECT_EQ(recorder->values, (std::vector<int>{1}));
  recorder->request(Demand::max(2));  // one for 2, one left over for the subject
  subject.send(3);
  // No demand is left by now, so the subject does not deliver this value and it is not kept for
  // later.
  subject.send(4);
  EXPECT_EQ(recorder->values, (std::vector<int>{1, 2, 3}));
}

TEST(Operators, FirstCancelsItsUpstream) {
  PassthroughSubject<int> subject;
  int cancels = 0;
  // The hook sits above first(), so it sees the cancel that finish() sends up. The completion that
  // follows only releases the slot, which keeps the count at one.
  auto recorder = Recorder<int>::attach(subject.handleEvents({.receiveCancel = [&] { ++cancels; }}).first());
  subject.send(5);
  subject.send(6);
  EXPECT_EQ(recorder->values, (std::vector<int>{5}));
  EXPECT_EQ(recorder->completions, 1);
  EXPECT_EQ(cancels, 1);
}

TEST(Operators, HandleEventsSeesEveryEvent) {
  PassthroughSubject<int> subject;
  std::vector<std::string> events;
  auto recorder = Recorder<int>::attach(subject.handleEvents({
                                            .receiveSubscription = [&](const SubscriptionRef&) { events.push_back("subscription"); },
                                            .receiveOutput = [&](int v) { events.push_back("value " + std::to_string(v)); },
                                            .receiveCompletion = [&](const Completion<Never>&) { events.push_back("completion"); },
                                            .receiveRequest = [&](Demand) { events.push_back("request"); },
                                        }),
                                        Demand::max(3));
  subject.send(1);
  subject.sendCompletion(Completion<Never>::finished());
  // The subscription hook comes before the request because the stage calls it before telling the
  // recorder, which then asks for its three values.
  EXPECT_EQ(events, (std::vector<std::string>{"subscription", "request", "value 1", "completion"}));
}

TEST(Operators, ReplaceErrorSendsTheReplacementThenFinishes) {
  PassthroughSubject<int, PFErrorRef> subject;
  auto recorder = Recorder<int>::attach(subject.replaceErrorWith(-1), Demand::max(1));
  subject.send(1);
  // The one unit of demand went to the value 1, so the replacement has nothing to use and the
  // completion is held back behind it.
  subject.sendCompletion(Completion<PFErrorRef>::failure(PFError::errorWithDomain("test", 2)));
  EXPECT_EQ(recorder->values, (std::vector<int>{1}));  // the replacement waits for demand
  EXPECT_EQ(recorder->completions, 0);
  recorder->request(Demand::max(1));
  EXPECT_EQ(recorder->values, (std::vector<int>{1, -1}));
  EXPECT_EQ(recorder->completions, 1);
  EXPECT_FALSE(recorder->failed);
}

TEST(Operators, MergeFinishesWhenBothHaveAndFailsOnFirstFailure) {
  PassthroughSubject<int, PFErrorRef> a, b;
  auto recorder = Recorder<int, PFErrorRef>::attach(a.merge(b));
  a.send(1);
  b.send(2);
  a.sendCompletion(Completion<PFErrorRef>::finished());
  b.send(3);
  // One finished input leaves the merge open for the other.
  EXPECT_EQ(recorder->completions, 0);
  b.sendCompletion(Completion<PFErrorRef>::finished());
  EXPECT_EQ(recorder->values, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(recorder->completions, 1);

  PassthroughSubject<int, PFErrorRef> c, d;
  auto failing = Recorder<int, PFErrorRef>::attach(c.merge(d));
  c.sendCompletion(Completion<PFErrorRef>::failure(PFError::errorWithDomain("test", 3)));
  // The failure of `c` has already ended the merge, so a value from the other input must not get
  // through.
  d.send(4);
  EXPECT_TRUE(failing->values.empty());
  EXPECT_TRUE(failing->failed);
  EXPECT_EQ(failing->eventsAfterCompletion, 0);
}

TEST(Operators, MergeHoldsValuesUntilDemand) {
  PassthroughSubject<int> a, b;
  auto recorder = Recorder<int>::attach(a.merge(b), Demand::max(1));
  a.send(1);
  // Unlike a bare subject without demand, merge keeps this value and the next, and sends them in
  // order of arrival once asked.
  b.send(2);
  a.send(3);
  EXPECT_EQ(recorder->values, (std::vector<int>{1}));
  recorder->request(Demand::max(5));
  EXPECT_EQ(recorder->values, (std::vector<int>{1, 2, 3}));
}

TEST(Operators, FlatMapMergesInnerPublishersAndFinishesAfterAll) {
  PassthroughSubject<int> outer;
  std::vector<PassthroughSubject<int>> inners(2);
  // The outer value is used as an index, so only 0 and 1 may be sent. The lambda returns a copy of
  // the subject, and the test relies on copies sharing their subscribers.
  auto recorder = Recorder<int>::attach(outer.flatMap([&](int i) { return inners[i]; }));
  outer.send(0);
  outer.send(1);
  inners[0].send(10);
  inners[1].send(20);
  inners[0].send(11);
  outer.sendCompletion(Completion<Never>::finished());
  inners[0].sendCompletion(Completion<Never>::finished());
  // The outer publisher and one inner have finished, but the second inner still holds the result
  // open.
  EXPECT_EQ(recorder->completions, 0);
  inners[1].sendCompletion(Completion<Never>::finished());
  EXPECT_EQ(recorder->values, (std::vector<int>{10, 20, 11}));
  EXPECT_EQ(recorder->completions, 1);
}

TEST(Operators, CancelThroughAChainReachesTheSource) {
  PassthroughSubject<int> subject;
  int cancels = 0;
  auto token = subject.handleEvents({.receiveCancel = [&] { ++cancels; }})
                   .map([](int v) { return v; })
                   .merge(Empty<int>())
                   .filter([](int) { return true; })
                   .sink([](int) {});
  token.cancel();
  // The second cancel must not reach the hook again.
  token.cancel();
  EXPECT_EQ(cancels, 1);
}
