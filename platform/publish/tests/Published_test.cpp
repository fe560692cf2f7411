/*
 * Contrasts two property wrappers that publish their changes: Published sends the new value before
 * storing it and replays the current one to new subscribers, while PostPublished stores first and
 * replays nothing. Handlers read the property during delivery to show the order. Further tests
 * cover edits that throw and assigning one property to another.
 */
#include <gtest/gtest.h>

#include "platform/publish/Publish.h"
#include "platform/publish/tests/Recorder.h"

using namespace pub;

TEST(Published, SubscribersSeeTheNewValueBeforeThePropertyHoldsIt) {
  Published<int> property(1);
  std::vector<std::pair<int, int>> seen;  // (delivered, property read inside the handler)
  auto token = property.publisher().sink([&](int v) { seen.emplace_back(v, property.value()); });
  property.set(2);
  // The pair {2, 1} is the point: 2 is delivered while the property still reads 1. The first pair
  // is the replay on subscribing.
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));
  EXPECT_EQ(property.value(), 2);
}

TEST(PostPublished, SubscribersSeeTheStoredValueAndGetNoReplay) {
  PostPublished<int> property(1);
  std::vector<std::pair<int, int>> seen;
  auto token = property.publisher().sink([&](int v) { seen.emplace_back(v, property.value()); });
  EXPECT_TRUE(seen.empty());
  property.set(2);
  property.set(2);  // equal values are sent too
  property.modify([](int& v) { v += 1; });
  // Both numbers agree in each pair, since the value is stored before it is sent; modify()
  // publishes like set().
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{2, 2}, {2, 2}, {3, 3}}));
}

TEST(PostPublished, ModifyThatThrowsSendsNothing) {
  PostPublished<std::vector<int>> property({1});
  int sent = 0;
  auto token = property.publisher().sink([&](const std::vector<int>&) { ++sent; });
  EXPECT_THROW(property.modify([](std::vector<int>&) { throw std::runtime_error("abandoned"); }), std::runtime_error);
  EXPECT_EQ(sent, 0);
  property.modify([](std::vector<int>& v) { v.push_back(2); });
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(property.value(), (std::vector<int>{1, 2}));
}

TEST(PostPublished, ProjectedPublisherIsMadeOnceAndCanBeReplaced) {
  PostPublished<int> property(0);
  // Asking twice gives equal publishers, so the projected one is not made anew on each call.
  EXPECT_EQ(property.publisher(), property.publisher());
  PassthroughSubject<int> other;
  property.setPublisher(other);
  EXPECT_EQ(property.publisher(), other.eraseToAnyPublisher());
  int received = 0;
  // Replacing the projected publisher does not detach this subject: it still reports the set()
  // below.
  auto token = property.didChangeSubject().sink([&](int) { ++received; });
  property.set(5);
  EXPECT_EQ(received, 1);
}

TEST(Published, ModifyThatThrowsLeavesValueAndSendsNothing) {
  Published<std::vector<int>> property({1});
  auto recorder = Recorder<std::vector<int>>::attach(property.publisher());
  EXPECT_THROW(property.modify([](std::vector<int>& v) {
    // Changes the vector before throwing, so the test also shows that a half-done edit is
    // discarded: the final value has 3 but no 2.
    v.push_back(2);
    throw std::runtime_error("abandoned");
  }),
               std::runtime_error);
  property.modify([](std::vector<int>& v) { v.push_back(3); });
  EXPECT_EQ(property.value(), (std::vector<int>{1, 3}));
  EXPECT_EQ(recorder->values, (std::vector<std::vector<int>>{{1}, {1, 3}}));
}

TEST(Published, AssignToAnotherPropertyFollowsAndStopsWhenTokenGoes) {
  Published<int> source(1);
  auto target = std::make_unique<Published<int>>(0);
  auto token = source.publisher().map([](int v) { return v * 10; }).assignTo(*target);
  // The current value comes through at once, as 1 * 10, without a set().
  EXPECT_EQ(target->value(), 10);
  source.set(2);
  EXPECT_EQ(target->value(), 20);
  target.reset();  // the property goes first: later values are ignored
  source.set(3);
  // Cancelling after the target is gone must work as well.
  token.cancel();
}

TEST(Published, AssignThroughSetter) {
  Published<int> source(1);
  int stored = 0;
  auto token = source.publisher().assign([&](int v) { stored = v; });
  source.set(7);
  EXPECT_EQ(stored, 7);
}
