// The student-daemon proxy and the two stackable service proxies, against the
// in-process student-daemon stand-in, on a manual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/protocol/MXKDisconnectAfterInactivityServiceProxy.h"
#include "MentorixKit/protocol/MXKReconnectWhenInterruptedServiceProxy.h"
#include "MentorixKit/protocol/MXKStudentDaemonProxy.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/lessonarykit/transport/LSKLearnerdStandIn.h"

// A request the stand-in answers only as the test says.
class ServiceProxyTestRequest : public KXTTaskRequest {
 public:
  ServiceProxyTestRequest() = default;
  // Lets a request be rebuilt from a coder, as opposed to being made by a test.
  explicit ServiceProxyTestRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
};
// The fixture's handler is looked up by this same class name, so the two must be changed together.
PF_REGISTER_CLASS(ServiceProxyTestRequest, KXTTaskRequest);

namespace {

// Hands out one end of a pair whose other end is a session of `server`,
// after failing the first `failures` fetches.
class StandInProvider : public LSKTransportProviding {
 public:
  explicit StandInProvider(std::shared_ptr<LSKLearnerdStandIn> server, int failures = 0)
      : server_(std::move(server)), failures_(failures) {}
  // The attempt is counted at the call, but the answer comes in a later main loop block. With two
  // failures asked for, attempts 1 and 2 are rejected and attempt 3 connects. The block holds a
  // bare pointer to the provider, which must therefore live until the block has run.
  void fetchTransportWithCompletion(Completion completion) override {
    ++attempts;
    bool fail = attempts <= failures_;
    PFRunLoop::main().performBlock([this, fail, completion = std::move(completion)] {
      if (fail) return completion(nullptr, KXTErrorWithCodeAndUserInfo(KXTErrorConnectionRejected));
      std::shared_ptr<KXTTransport> client;
      std::shared_ptr<KXTTransport> serverEnd;
      KXTRemoteTransport::createRemoteTransportPairWithTransportAndTransport(&client, &serverEnd);
      // Kept so that a test can close the server's end and so break the connection from the far
      // side.
      serverEnds.push_back(serverEnd);
      // The server takes its end before the client end is handed out, so the proxy's first message
      // already finds a session.
      server_->connectWithClientTransport(serverEnd);
      completion(client, nullptr);
    });
  }
  int attempts = 0;
  std::vector<std::shared_ptr<KXTTransport>> serverEnds;

 private:
  std::shared_ptr<LSKLearnerdStandIn> server_;
  int failures_;
};

// Runs the main loop several times because a block may queue another one. It leaves the manual
// clock alone, and serves checks that something did not happen, where there is no condition to
// wait for.
void settleProxies() {
  for (int i = 0; i < 10; ++i) PFRunLoop::main().runPending();
}

// Each test gets a server of its own, whose handler only collects the operations. A test ends them
// through the list, and so decides when a request finishes and how.
class ServiceProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
    server = std::make_shared<LSKLearnerdStandIn>();
    // Requests stay open until the test ends them.
    server->setHandlerForRequestClassName("ServiceProxyTestRequest",
                                          [this](const std::shared_ptr<KXTTaskOperation>& operation) {
                                            open.push_back(operation);
                                          });
  }
  std::shared_ptr<LSKLearnerdStandIn> server;
  std::vector<std::shared_ptr<KXTTaskOperation>> open;
};

// --- student-daemon proxy

TEST_F(ServiceProxyTest, StudentDaemonProxyConnectsAndRepostsDaemonNotifications) {
  auto proxy = MXKStudentDaemonProxy::proxyWithTransportProvider();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return proxy->currentStateName() == "Connected"; }));

  PFValue::Dictionary received;
  int count = 0;
  // The proxy is given as the sender to listen to, so what is counted is its own re-post of the
  // daemon's notification.
  auto token = PFNotificationCenter::defaultCenter().addObserverForName(
      "LearnerdTestNotification", proxy, nullptr, [&](const PFNotification& notification) {
        ++count;
        received = notification.userInfo;
      });
  LSKLearnerdStandIn::shared()->server()->postNotificationWithName("LearnerdTestNotification", {{"Course", "C1"}});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return count == 1; }));
  EXPECT_EQ(received, (PFValue::Dictionary{{"Course", "C1"}}));
}

TEST_F(ServiceProxyTest, StudentDaemonProxyRetriesAFailedFetchEverySecond) {
  PFScopedManualClock clock;
  // Two failures make the third attempt the first to succeed, which is why the loop below covers
  // attempts 2 and 3.
  auto provider = std::make_shared<StandInProvider>(server, 2);
  auto proxy = MXKStudentDaemonProxy::proxyWithTransportProvider(provider);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return proxy->currentStateName() == "Not Connected"; }));
  for (int attempt = 2; attempt <= 3; ++attempt) {
    // Each round splits the second into 0.9 and 0.1: the count must still be the old one after the
    // first part and go up after the second.
    clock.advance(0.9);
    settleProxies();
    EXPECT_EQ(provider->attempts, attempt - 1) << "no attempt before the second is up";
    clock.advance(0.1);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return provider->attempts == attempt; }));
  }
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return proxy->currentStateName() == "Connected"; }));

  // A lost connection is tried again the same way.
  provider->serverEnds.back()->close();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return proxy->currentStateName() == "Not Connected"; }));
  clock.advance(1.0);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return proxy->currentStateName() == "Connected"; }));
  // Two rejected fetches, the one that connected, and one more after the lost connection.
  EXPECT_EQ(provider->attempts, 4);
}

// --- reconnecting proxy

TEST_F(ServiceProxyTest, ReconnectProxyWaitsForResumeAndFetchesOnceForTwoResumes) {
  auto provider = std::make_shared<StandInProvider>(server);
  auto proxy = MXKReconnectWhenInterruptedServiceProxy::proxyWithTransportProviderDelay(provider, 1.0);
  // Gives a fetch that was started too early the chance to show itself before the count is
  // checked.
  settleProxies();
  EXPECT_EQ(provider->attempts, 0) << "nothing connects before resume";

  proxy->resume();
  // The second resume comes while the first is still under way and must not start another fetch.
  proxy->resume();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return proxy->client()->isConnected(); }));
  EXPECT_EQ(provider->attempts, 1);

  auto operation = proxy->operationForRequest(std::make_shared<ServiceProxyTestRequest>());
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return open.size() == 1; }));
  // A null result is still a success: the client's operation finishes without an error.
  open[0]->endOperationWithResultObject(nullptr);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  EXPECT_EQ(operation->error(), nullptr);
}

TEST_F(ServiceProxyTest, ReconnectProxyRefetchesAfterTheDelayOnlyForTheCurrentTransport) {
  PFScopedManualClock clock;
  auto provider = std::make_shared<StandInProvider>(server);
  auto proxy = MXKReconnectWhenInterruptedServiceProxy::proxyWithTransportProviderDelay(provider, 2.0);
  proxy->resume();
  // Resuming does not fetch directly but sets a timer on the clock. Waiting for that timer first
  // matters, since advancing the clock earlier would find nothing to fire.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return clock.clock().pendingTimerCount() == 1; }));
  // The first fetch has no delay, so a step of zero is enough to fire its timer.
  clock.advance(0);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return proxy->client()->isConnected(); }));

  // An interruption reported for a transport that is not the current one.
  auto stranger = std::make_shared<KXTTaskClient>();
  // If the proxy took this interruption for its own, it would set a timer for a new fetch, so a
  // count of zero pending timers shows that it was ignored.
  proxy->clientDidInterruptWithError(stranger, KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost));
  settleProxies();
  EXPECT_EQ(clock.clock().pendingTimerCount(), 0u);

  provider->serverEnds.back()->close();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return clock.clock().pendingTimerCount() == 1; }));
  // The delay of 2.0 is split into 1.9 and 0.1, with the attempt count checked just before it is
  // up.
  clock.advance(1.9);
  settleProxies();
  EXPECT_EQ(provider->attempts, 1) << "no re-fetch before the delay";
  clock.advance(0.1);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return proxy->client()->isConnected(); }));
  EXPECT_EQ(provider->attempts, 2);
}

TEST_F(ServiceProxyTest, SuspendStopsRetryingAndDisconnects) {
  PFScopedManualClock clock;
  // So many failures that no fetch in this test can succeed, which keeps the proxy in its retry
  // cycle.
  auto failing = std::make_shared<StandInProvider>(server, 1000);
  auto proxy = MXKReconnectWhenInterruptedServiceProxy::proxyWithTransportProviderDelay(failing, 1.0);
  proxy->resume();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return clock.clock().pendingTimerCount() == 1; }));
  clock.advance(0);
  // Both conditions are needed: the first fetch has been made, and its rejection has already set
  // the timer for the next one. Suspending earlier would not test the cancelling of a retry.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return failing->attempts == 1 && clock.clock().pendingTimerCount() == 1; }));
  proxy->suspend();
  // Ten times the retry delay, so a timer left behind would surely have fired.
  clock.advance(10.0);
  settleProxies();
  EXPECT_EQ(failing->attempts, 1);

  // Resumed again, it fetches afresh (and a connected one disconnects on suspend).
  auto provider = std::make_shared<StandInProvider>(server);
  auto connected = MXKReconnectWhenInterruptedServiceProxy::proxyWithTransportProviderDelay(provider, 1.0);
  // Waits for exactly one timer on the clock both proxies share, so it also relies on the
  // suspended proxy having none left. A failed ASSERT in here leaves only the lambda, not the
  // test.
  auto resumeAndConnect = [&] {
    connected->resume();
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return clock.clock().pendingTimerCount() == 1; }));
    clock.advance(0);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return connected->client()->isConnected(); }));
  };
  resumeAndConnect();
  connected->suspend();
  // Checked without running the main loop, so the disconnection has to happen within the suspend
  // call.
  EXPECT_FALSE(connected->client()->isConnected());
  resumeAndConnect();
  // One fetch for each resume.
  EXPECT_EQ(provider->attempts, 2);
}

// --- inactivity proxy

class RecordingSuspendable : public MXKSuspendableServiceProxy {
 public:
  // Wraps the real reconnecting proxy, so calls are counted and still take effect.
  explicit RecordingSuspendable(std::shared_ptr<MXKReconnectWhenInterruptedServiceProxy> inner)
      : inner_(std::move(inner)) {}
  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override {
    return inner_->operationForRequest(request);
  }
  void resume() override {
    ++resumes;
    inner_->resume();
  }
  void suspend() override {
    ++suspends;
    inner_->suspend();
  }
  // Counts calls passed down, whether or not they changed the state of the inner proxy.
  int resumes = 0;
  int suspends = 0;

 private:
  std::shared_ptr<MXKReconnectWhenInterruptedServiceProxy> inner_;
};

class InactivityTest : public ServiceProxyTest {
 protected:
  void SetUp() override {
    // Must come first, because it creates the server the provider is given.
    ServiceProxyTest::SetUp();
    auto provider = std::make_shared<StandInProvider>(server);
    reconnecting = MXKReconnectWhenInterruptedServiceProxy::proxyWithTransportProviderDelay(provider, 1.0);
    underlying = std::make_shared<RecordingSuspendable>(reconnecting);
    // The timeout is 60 seconds on the manual clock; the steps in the tests below are chosen
    // around it.
    proxy = std::make_shared<MXKDisconnectAfterInactivityServiceProxy>(underlying, 60.0);
  }
  // Queueing the operation is what makes it count for the proxy; asking for one alone does not.
  std::shared_ptr<KXTRemoteTaskOperation> startOperation() {
    auto operation = proxy->operationForRequest(std::make_shared<ServiceProxyTestRequest>());
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    return operation;
  }
  // The n-th request has reached the server.
  bool reachServer(std::size_t n) {
    // The list only grows, so the number is the total since the test began and not the number of
    // requests still open.
    return PFRunMainLoopUntil([&] { return open.size() == n; });
  }
  // Connects the underlying proxy ahead of the operations, so they reach the
  // server; that resume is not counted.
  bool connectFirst() {
    // Called on the recorder, past the inactivity proxy, which therefore still believes nothing
    // has been resumed and will resume on its first operation.
    underlying->resume();
    if (!PFRunMainLoopUntil([&] { return clock.clock().pendingTimerCount() == 1; })) return false;
    clock.advance(0);
    if (!PFRunMainLoopUntil([&] { return reconnecting->client()->isConnected(); })) return false;
    // From here on the counter shows only what the inactivity proxy asked for.
    underlying->resumes = 0;
    return true;
  }
  PFScopedManualClock clock;
  std::shared_ptr<MXKReconnectWhenInterruptedServiceProxy> reconnecting;
  std::shared_ptr<RecordingSuspendable> underlying;
  std::shared_ptr<MXKDisconnectAfterInactivityServiceProxy> proxy;
};

TEST_F(InactivityTest, TwoOverlappingOperationsResumeOnceAndSuspendOnceAfterTheTimeout) {
  ASSERT_TRUE(connectFirst());

  auto first = startOperation();
  auto second = startOperation();
  ASSERT_TRUE(reachServer(2));
  // Only the step from no operations to one resumes; the second operation finds the count above
  // zero.
  EXPECT_EQ(underlying->resumes, 1);
  EXPECT_EQ(proxy->operationCount(), 2);

  // The two may reach the server in either order.
  open[0]->endOperationWithResultObject(nullptr);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return first->isFinished() || second->isFinished(); }));
  settleProxies();
  // One operation is still open, so the quiet period must not have begun.
  EXPECT_FALSE(proxy->hasInactivityTimer());
  open[1]->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorRequestRefused));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return first->isFinished() && second->isFinished(); }));
  settleProxies();
  EXPECT_TRUE(proxy->hasInactivityTimer()) << "a failed operation ends its count too";

  // The quiet period counts from the end of the last operation: at 59.9 seconds nothing happens,
  // and the further 0.1 completes the 60.
  clock.advance(59.9);
  settleProxies();
  EXPECT_EQ(underlying->suspends, 0);
  clock.advance(0.1);
  settleProxies();
  EXPECT_EQ(underlying->suspends, 1);
  // The timer is used up by the suspension and is not set again without a new operation.
  EXPECT_FALSE(proxy->hasInactivityTimer());
  EXPECT_EQ(underlying->resumes, 1);
}

TEST_F(InactivityTest, AnOperationInTheQuietPeriodCancelsTheSuspension) {
  ASSERT_TRUE(connectFirst());

  auto first = startOperation();
  ASSERT_TRUE(reachServer(1));
  open[0]->endOperationWithResultObject(nullptr);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return proxy->hasInactivityTimer(); }));
  // Half of the quiet period passes, leaving 30 seconds on the timer.
  clock.advance(30.0);
  auto second = startOperation();
  ASSERT_TRUE(reachServer(2));
  EXPECT_FALSE(proxy->hasInactivityTimer());
  // Goes 30 seconds past the first deadline, so a timer that was not cancelled would have
  // suspended the proxy under the open operation.
  clock.advance(60.0);
  settleProxies();
  EXPECT_EQ(underlying->suspends, 0);
  // Ends the open operation, so that none is still running when the fixture is taken down.
  open[1]->endOperationWithResultObject(nullptr);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return second->isFinished(); }));
}

TEST_F(InactivityTest, AnOperationOnlyMadeDoesNotCountAndACancelledOneStaysBalanced) {
  // Held in a variable so that the operation stays alive, made but not queued, while the counts
  // are checked.
  auto made = proxy->operationForRequest(std::make_shared<ServiceProxyTestRequest>());
  settleProxies();
  EXPECT_EQ(proxy->operationCount(), 0);
  EXPECT_EQ(underlying->resumes, 0);

  auto cancelled = proxy->operationForRequest(std::make_shared<ServiceProxyTestRequest>());
  // Cancelled before it is queued, so it never does its work; it still has to go through the queue
  // below to reach its finished event.
  cancelled->cancel();
  // The end event reaches the main loop after the operation is finished on
  // the worker that ended it: wait for the event, which reaches the proxy's
  // target (registered first) before this one.
  bool ended = false;
  cancelled->addTargetSelectorForOperationEvents(
      nullptr, [&](const std::shared_ptr<KXTOperation>&) { ended = true; }, KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(cancelled);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return ended; }));
  settleProxies();
  EXPECT_EQ(proxy->operationCount(), 0);
  EXPECT_TRUE(KXTIsErrorWithCode(cancelled->error(), KXTErrorCancelled));
  // Lets a quiet period run out, should the cancelled operation have started one.
  clock.advance(60.0);
  settleProxies();
  // Compares the two counters instead of fixed numbers: the cancelled operation may or may not
  // have resumed the underlying proxy, but each resume must be matched by a suspend.
  EXPECT_EQ(underlying->suspends, underlying->resumes);
}

}  // namespace
