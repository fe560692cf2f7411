/*
 * Registers callbacks on a notification center under a name and sender filter, posts to it, and
 * compares what the callbacks recorded with what they should have heard. An empty name or a null
 * sender in a registration matches anything. With a null queue the callback runs inside the post;
 * with a queue it runs later, so those tests turn the main run loop until the delivery has
 * happened. A registration lasts until its token is released or cancelled, which is why tokens are
 * kept in locals that look unused.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {
// Adds nothing to its base: the tests need distinct objects whose identity can be compared.
class Sender : public PFObject {};
}  // namespace

TEST(PFNotificationCenter, FiltersByNameAndSender) {
  PFNotificationCenter center;
  auto a = std::make_shared<Sender>();
  auto b = std::make_shared<Sender>();
  struct Observer {
    const char* what;
    std::string name;
    std::shared_ptr<PFObject> object;
    std::vector<std::string> expected;  // "name/sender" of each post heard
  };
  std::vector<Observer> observers = {
      {"everything", "", nullptr, {"X/a", "X/b", "Y/a", "X/-"}},
      {"name X from anyone", "X", nullptr, {"X/a", "X/b", "X/-"}},
      {"anything from a", "", a, {"X/a", "Y/a"}},
      {"X from a", "X", a, {"X/a"}},
      {"Z from anyone", "Z", nullptr, {}},
  };
  // Sized before any registration, because the callbacks write to their own slot by index through
  // a reference to this vector.
  std::vector<std::vector<std::string>> heard(observers.size());
  std::vector<PFCancelableRef> tokens;
  // The tokens go into a vector that outlives the posts; dropping one here would end its
  // registration at once. The index is captured by value because the loop variable is gone by the
  // time a callback runs.
  for (std::size_t i = 0; i < observers.size(); ++i)
    tokens.push_back(center.addObserverForName(observers[i].name, observers[i].object, nullptr,
                                               [&, i, a, b](const PFNotification& n) {
                                                 // A post without a sender is recorded as "-", so the
                                                 // last post below reads "X/-".
                                                 const char* who = n.object == a ? "a" : n.object == b ? "b" : "-";
                                                 heard[i].push_back(n.name + "/" + who);
                                               }));
  center.postNotificationName("X", a, {{"k", PFValue(1)}});
  center.postNotificationName("X", b);
  center.postNotificationName("Y", a);
  center.postNotificationName("X");
  for (std::size_t i = 0; i < observers.size(); ++i) {
    SCOPED_TRACE(observers[i].what);
    EXPECT_EQ(heard[i], observers[i].expected);
  }
}

TEST(PFNotificationCenter, DeliversUserInfoSynchronouslyInRegistrationOrder) {
  PFNotificationCenter center;
  std::vector<int> order;
  PFValue::Dictionary seen;
  auto t1 = center.addObserverForName("N", nullptr, nullptr, [&](const PFNotification& n) {
    order.push_back(1);
    seen = n.userInfo;
  });
  auto t2 = center.addObserverForName("N", nullptr, nullptr, [&](const PFNotification&) { order.push_back(2); });
  // A wildcard observer takes its place in the same order as the named ones: registered third, it
  // is called third, not in a group of its own.
  auto t3 = center.addObserverForName("", nullptr, nullptr, [&](const PFNotification&) { order.push_back(3); });
  center.postNotificationName("N", nullptr, {{"count", PFValue(3)}});
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));  // before post returns
  EXPECT_EQ(seen, (PFValue::Dictionary{{"count", PFValue(3)}}));
}

TEST(PFNotificationCenter, ObserverOfADeadSenderHearsNothing) {
  PFNotificationCenter center;
  auto sender = std::make_shared<Sender>();
  int calls = 0;
  auto token = center.addObserverForName("N", sender, nullptr, [&](const PFNotification&) { ++calls; });
  // This was the test's last reference, so the filter now names an object that should be gone.
  sender.reset();
  // A new sender may be allocated at the dead one's address. Repeating the post gives that reuse
  // several chances to happen, and a filter that compared bare addresses would then count a call.
  for (int i = 0; i < 20; ++i) center.postNotificationName("N", std::make_shared<Sender>());
  // An expired sender must not turn into a null one, which would match this post or act as a
  // wildcard.
  center.postNotificationName("N");
  EXPECT_EQ(calls, 0);
}

TEST(PFNotificationCenter, ReleasingOrCancellingTheTokenRemovesTheObserver) {
  PFNotificationCenter center;
  int released = 0, cancelled = 0, kept = 0;
  auto releasedToken = center.addObserverForName("N", nullptr, nullptr, [&](const PFNotification&) { ++released; });
  auto cancelledToken = center.addObserverForName("N", nullptr, nullptr, [&](const PFNotification&) { ++cancelled; });
  auto keptToken = center.addObserverForName("N", nullptr, nullptr, [&](const PFNotification&) { ++kept; });
  center.postNotificationName("N");
  // Releasing the token and calling cancel on a token still held are two ways to the same end.
  // Both counts stay at 1 from the first post, while the kept observer reaches 2.
  releasedToken.reset();
  cancelledToken->cancel();
  center.postNotificationName("N");
  EXPECT_EQ(released, 1);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(kept, 2);
}

TEST(PFNotificationCenter, RemovingObserversFromInsideACallback) {
  PFNotificationCenter center;
  std::vector<std::string> calls;
  // Declared ahead of the registrations because the first callback captures these variables by
  // reference and resets them.
  PFCancelableRef self, victim, last;
  self = center.addObserverForName("N", nullptr, nullptr, [&](const PFNotification&) {
    calls.push_back("self");
    // The closure goes on to use its captures after this line, so the center has to keep the
    // running callback alive although its token is gone.
    self.reset();    // itself, while it runs
    victim.reset();  // one not yet called in this post
  });
  victim = center.addObserverForName("N", nullptr, nullptr, [&](const PFNotification&) { calls.push_back("victim"); });
  last = center.addObserverForName("N", nullptr, nullptr, [&](const PFNotification&) { calls.push_back("last"); });
  center.postNotificationName("N");
  center.postNotificationName("N");
  // The first post gives "self" and "last", the second only "last". The victim is skipped even
  // though it was registered when the first post began.
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "last", "last"}));
}

TEST(PFNotificationCenter, QueueDeliveryRunsOnTheQueueAndSkipsRemovedObservers) {
  PFNotificationCenter center;
  int onMain = 0, wrongThread = 0, removedCalls = 0;
  auto mainToken = center.addObserverForName("N", nullptr, PFOperationQueue::mainQueue().get(),
                                        [&](const PFNotification&) {
                                          if (PFIsMainThread()) ++onMain;
                                          else ++wrongThread;
                                        });
  auto removed = center.addObserverForName("N", nullptr, PFOperationQueue::mainQueue().get(),
                                           [&](const PFNotification&) { ++removedCalls; });
  center.postNotificationName("N");
  EXPECT_EQ(onMain, 0);  // queued, not inline
  removed->cancel();     // before its queued delivery runs
  // Posting from another thread must still deliver on the main thread. The join ensures that the
  // second delivery is queued before the loop is turned.
  std::thread([&] { center.postNotificationName("N"); }).join();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return onMain == 2; }));
  // Emptying the queue before the checks leaves no delivery that could still raise the counters
  // afterwards.
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return PFOperationQueue::mainQueue()->operationCount() == 0; }));
  EXPECT_EQ(wrongThread, 0);
  EXPECT_EQ(removedCalls, 0);

  // A worker queue: off the posting thread; the registration keeps the queue alive.
  std::atomic<int> workerCalls{0};
  std::atomic<bool> sawSender{false};
  auto sender = std::make_shared<Sender>();
  // Only the address is kept, for comparison. Holding a second reference would hide a notification
  // that fails to keep its sender alive.
  const PFObject* senderIdentity = sender.get();
  PFCancelableRef worker;
  {
    auto queue = std::make_shared<PFOperationQueue>();
    worker = center.addObserverForName("W", nullptr, queue.get(), [&](const PFNotification& n) {
      // Set before the counter goes up, so once the wait below sees a count of 1 this flag is
      // already final.
      if (n.object.get() == senderIdentity) sawSender = true;
      if (!PFIsMainThread()) ++workerCalls;
    });
  }
  center.postNotificationName("W", sender);
  sender.reset();  // the queued notification holds it
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return workerCalls == 1; }));
  EXPECT_TRUE(sawSender);
}

TEST(PFNotificationCenter, ConcurrentPostsWhileObserversComeAndGo) {
  PFNotificationCenter center;
  constexpr int kThreads = 4, kPosts = 500;
  std::atomic<int> stable{0};
  auto token = center.addObserverForName("N", nullptr, nullptr, [&](const PFNotification&) { ++stable; });
  std::atomic<bool> posting{true};
  // Adds and cancels a wildcard observer as fast as it can while the posts run. How often it is
  // called depends on timing, so its count is not checked.
  std::thread churn([&] {
    std::atomic<int> churned{0};
    while (posting.load()) {
      auto t = center.addObserverForName("", nullptr, nullptr, [&](const PFNotification&) { ++churned; });
      t->cancel();
    }
  });
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      auto sender = std::make_shared<Sender>();
      for (int i = 0; i < kPosts; ++i)
        center.postNotificationName("N", sender, {{"thread", PFValue(t)}, {"i", PFValue(i)}});
    });
  // The posters are joined before the churn thread is told to stop, so no post can still reach a
  // callback that refers to that thread's local counter.
  for (auto& p : posters) p.join();
  posting = false;
  churn.join();
  // Delivery is inline, so when the posters have ended, the observer that stayed has heard 4 * 500
  // = 2000 posts.
  EXPECT_EQ(stable, kThreads * kPosts);
}
