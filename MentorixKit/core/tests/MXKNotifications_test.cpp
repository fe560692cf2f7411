/*
 * Tests two notification routes: Kernix notifications, which cross process boundaries and can
 * carry a 64-bit state, and in-process ones forwarded to the main thread. Subscriptions are
 * created idle and hear nothing until resume(), whereas the publisher factory observes at once.
 * Kernix deliveries arrive through the main run loop, so the tests pump it until a condition
 * holds. To show that something is not delivered, they wait for a second, sentinel notification
 * instead of a fixed time.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "MentorixKit/core/observation/MXKKernixNotificationBroadcaster.h"
#include "MentorixKit/core/observation/MXKKernixNotificationPublisher.h"
#include "MentorixKit/core/observation/MXKNotificationPublisher.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {

// Kernix names are shared between processes, so the process id keeps parallel runs apart and the
// counter keeps the tests of one run apart.
std::string uniqueName(const char* base) {
  static int n = 0;
  return std::string("com.vorel.test.") + base + "." + std::to_string(::getpid()) + "." + std::to_string(++n);
}

TEST(KernixNotificationTest, APostInAnotherProcessReachesTheSubscriberWithItsState) {
  const std::string name = uniqueName("cross");
  std::optional<std::uint64_t> received;
  auto subscription = MXKKernixNotificationPublisher::subscriptionForNotificationNameWithStateHandler(
      name, [&](std::uint64_t state) { received = state; });
  // Registration comes before the fork so that the child cannot post before anyone is listening.
  subscription->resume();
  ASSERT_TRUE(subscription->isResumed());

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child only posts and then leaves through _exit, which skips exit handlers and stream
  // flushing inherited from the parent. Returning normally would carry on with the test run in a
  // second process.
  if (child == 0) {
    MXKKernixNotificationBroadcaster broadcaster(name);
    // The state is set before the post so that the handler finds it. The value uses the upper 32
    // bits too, so a truncated state would show up.
    broadcaster.setState(0x1234567890ABCDEFull);
    broadcaster.broadcast();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return received.has_value(); }));
  EXPECT_EQ(*received, 0x1234567890ABCDEFull);
  EXPECT_EQ(subscription->state(), 0x1234567890ABCDEFull);
}

TEST(KernixNotificationTest, OnlyStateSubscriptionsReadTheState) {
  const std::string name = uniqueName("state");
  std::vector<std::uint64_t> plain, withState;
  int noArgumentCalls = 0;
  // With false as the second argument the handler still takes a number but receives 0, even though
  // the broadcaster has set 42.
  auto plainSubscription = std::make_shared<MXKKernixNotificationSubscription>(
      name, false, [&](std::uint64_t s) { plain.push_back(s); });
  auto stateSubscription = MXKKernixNotificationSubscription::subscriptionForNotificationNameWithStateHandler(
      name, [&](std::uint64_t s) { withState.push_back(s); });
  auto factorySubscription = MXKKernixNotificationSubscription::subscriptionForNotificationNameWithHandler(
      name, [&] { ++noArgumentCalls; });
  plainSubscription->resume();
  plainSubscription->resume();  // registers once
  stateSubscription->resume();
  factorySubscription->resume();

  MXKKernixNotificationBroadcaster broadcaster(name);
  broadcaster.setState(42);
  broadcaster.broadcast();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !plain.empty() && !withState.empty() && noArgumentCalls; }));
  // The wait above ends as soon as each handler has run once. This extra pass lets a duplicate
  // from the second resume() arrive, which would make the exact comparisons below fail.
  PFRunLoop::main().runPending();
  EXPECT_EQ(plain, std::vector<std::uint64_t>{0});
  EXPECT_EQ(withState, std::vector<std::uint64_t>{42});
  EXPECT_EQ(noArgumentCalls, 1);
}

TEST(KernixNotificationTest, SettingTheStateAloneDeliversNothing) {
  const std::string name = uniqueName("quiet");
  const std::string sentinel = uniqueName("sentinel");
  int calls = 0;
  bool sentinelSeen = false;
  auto subscription = MXKKernixNotificationPublisher::subscriptionForNotificationNameWithHandler(name, [&] { ++calls; });
  auto sentinelSubscription =
      MXKKernixNotificationPublisher::subscriptionForNotificationNameWithHandler(sentinel, [&] { sentinelSeen = true; });
  subscription->resume();
  sentinelSubscription->resume();
  // Stores the state without posting. The sentinel is broadcast afterwards, and its arrival gives
  // the wait an end.
  MXKKernixNotificationBroadcaster(name).setState(9);
  MXKKernixNotificationBroadcaster(sentinel).broadcast();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return sentinelSeen; }));
  PFRunLoop::main().runPending();
  EXPECT_EQ(calls, 0);
  // The state can be read on demand even though no notification was delivered.
  EXPECT_EQ(subscription->state(), 9u);
}

TEST(KernixNotificationTest, CancelledOrReleasedSubscriptionsHearNothing) {
  const std::string name = uniqueName("cancel");
  const std::string sentinel = uniqueName("sentinel");
  int cancelledCalls = 0, releasedCalls = 0;
  bool sentinelSeen = false;
  auto cancelled = MXKKernixNotificationPublisher::subscriptionForNotificationNameWithHandler(name, [&] { ++cancelledCalls; });
  auto released = MXKKernixNotificationPublisher::subscriptionForNotificationNameWithHandler(name, [&] { ++releasedCalls; });
  auto sentinelSubscription =
      MXKKernixNotificationPublisher::subscriptionForNotificationNameWithHandler(sentinel, [&] { sentinelSeen = true; });
  cancelled->resume();
  released->resume();
  sentinelSubscription->resume();
  cancelled->cancel();
  // A second cancel has no further effect.
  cancelled->cancel();
  EXPECT_FALSE(cancelled->isResumed());
  // Releasing the only reference must stop delivery just as cancel() does.
  released.reset();
  MXKKernixNotificationBroadcaster(name).broadcast();
  MXKKernixNotificationBroadcaster(sentinel).broadcast();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return sentinelSeen; }));
  PFRunLoop::main().runPending();
  EXPECT_EQ(cancelledCalls, 0);
  EXPECT_EQ(releasedCalls, 0);
  // Cancelling is final, and resuming afterwards ends the process. The death test runs that
  // statement in a child process, so the remaining tests go on.
  EXPECT_DEATH(cancelled->resume(), "Registration has already been canceled");
}

// Replaces the wait with a counter, so a test can tell whether waiting was asked for without
// actually blocking.
class CountingBroadcaster : public MXKKernixNotificationBroadcaster {
 public:
  using MXKKernixNotificationBroadcaster::MXKKernixNotificationBroadcaster;
  int waits = 0;

 protected:
  void waitForDispatch() override { ++waits; }
};

TEST(KernixNotificationTest, BroadcastWaitsOnlyAfterASuccessfulPost) {
  PFLogCapture capture;
  CountingBroadcaster good(uniqueName("wait"));
  good.broadcastAndWaitForDispatch();
  EXPECT_EQ(good.waits, 1);
  EXPECT_FALSE(capture.contains("Failed"));

  // An empty name and one of 300 characters both make the post fail. Waiting for the dispatch of
  // something never posted would be pointless, so the count stays 0.
  for (const std::string& bad : {std::string(), std::string(300, 'x')}) {
    CountingBroadcaster broadcaster(bad);
    broadcaster.broadcastAndWaitForDispatch();
    EXPECT_EQ(broadcaster.waits, 0);
  }
  EXPECT_TRUE(capture.contains("Failed to post Kernix notification"));
}

TEST(KernixNotificationTest, FailedRegistrationStaysUnregisteredAndLogs) {
  PFLogCapture capture;
  auto subscription = MXKKernixNotificationPublisher::subscriptionForNotificationNameWithHandler("", [] {});
  // A failed registration does not end the process: the subscription stays unresumed and the log
  // holds the reason.
  subscription->resume();
  EXPECT_FALSE(subscription->isResumed());
  EXPECT_TRUE(capture.contains("Failed to register for Kernix notification"));
}

struct Sender : PFObject {};

TEST(NotificationPublisherTest, BackgroundPostsReachTheHandlerOnTheMainThread) {
  auto sender = std::make_shared<Sender>();
  std::vector<bool> onMain;
  auto publisher = MXKNotificationPublisher::publisherWithNotificationNameObjectHandler(
      "MXKTestNotification", sender, [&](const PFNotification&) { onMain.push_back(PFIsMainThread()); });
  // Both posts are finished once join() returns, yet the handler has not run. That shows delivery
  // is queued for the main thread rather than made on the posting thread, and it also means the
  // vector is touched by one thread only.
  std::thread([&] {
    PFNotificationCenter::defaultCenter().postNotificationName("MXKTestNotification", sender);
    PFNotificationCenter::defaultCenter().postNotificationName("MXKTestNotification", std::make_shared<Sender>());
  }).join();
  EXPECT_TRUE(onMain.empty());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !onMain.empty(); }));
  PFRunLoop::main().runPending();
  EXPECT_EQ(onMain, std::vector<bool>{true});  // the other sender is filtered out

  // Posted on a thread, cancelled before the hop arrives: dropped.
  std::thread([&] { PFNotificationCenter::defaultCenter().postNotificationName("MXKTestNotification", sender); }).join();
  // The notification is already queued here, so it is not enough for cancel() to stop observing;
  // the queued delivery has to be dropped too.
  publisher->cancel();
  PFRunLoop::main().runPending();
  EXPECT_EQ(onMain.size(), 1u);
  // Cancelling also lets go of the sender used as the filter.
  EXPECT_EQ(publisher->object(), nullptr);
}

TEST(NotificationPublisherTest, TheInitialiserDoesNotObserveAndReleaseCancels) {
  int calls = 0;
  // The constructor only stores its arguments, and the factory is what starts observing. The
  // handlers add 1 and 10, so a total of 10 shows that the idle one stayed silent; 11 would mean
  // that both ran.
  auto idle = std::make_shared<MXKNotificationPublisher>("MXKIdle", nullptr, [&](const PFNotification&) { ++calls; });
  auto observing = MXKNotificationPublisher::publisherWithNotificationNameObjectHandler(
      "MXKIdle", nullptr, [&](const PFNotification&) { calls += 10; });
  // Posted on the main thread, the notification is handled before the call returns, so the run
  // loop need not be pumped.
  PFNotificationCenter::defaultCenter().postNotificationName("MXKIdle");
  EXPECT_EQ(calls, 10);
  observing.reset();
  PFNotificationCenter::defaultCenter().postNotificationName("MXKIdle");
  EXPECT_EQ(calls, 10);
}

}  // namespace
