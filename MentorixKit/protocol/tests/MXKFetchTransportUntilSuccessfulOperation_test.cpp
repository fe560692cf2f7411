// Fetching a transport until one comes, on a manual clock.
#include <gtest/gtest.h>

#include <memory>

#include "MentorixKit/protocol/MXKFetchTransportUntilSuccessfulOperation.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTransport.h"

namespace {

// Fails the first `failures` fetches, then hands out one end of a pair.
class FlakyProvider : public LSKTransportProviding {
 public:
  // With 3 failures, attempts 1 to 3 are rejected and attempt 4 delivers a transport.
  explicit FlakyProvider(int failures) : failures_(failures) {}
  void fetchTransportWithCompletion(Completion completion) override {
    ++attempts;
    // The outcome is fixed when the fetch is made, so the answer delivered later belongs to this
    // attempt even if the counter has moved on.
    bool fail = attempts <= failures_;
    // Answers from a main run loop block rather than inside the call, as an asynchronous provider
    // would. The block uses `this`, so the provider has to live until the block has run.
    PFRunLoop::main().performBlock([this, fail, completion = std::move(completion)] {
      if (fail) return completion(nullptr, KXTErrorWithCodeAndUserInfo(KXTErrorConnectionRejected));
      KXTRemoteTransport::createRemoteTransportPairWithTransportAndTransport(&given, &peer);
      completion(given, nullptr);
    });
  }
  int attempts = 0;
  std::shared_ptr<KXTTransport> given;
  std::shared_ptr<KXTTransport> peer;

 private:
  int failures_;
};

// A block may queue another one, so several passes are made. This does not wait for work on other
// threads; tests that need that use PFRunMainLoopUntil.
void settle() {
  for (int i = 0; i < 5; ++i) PFRunLoop::main().runPending();
}

TEST(MXKFetchTransportUntilSuccessfulOperation, RetriesAfterEachDelayAndEndsWithTheTransport) {
  PFScopedManualClock clock;
  auto provider = std::make_shared<FlakyProvider>(3);
  auto operation = std::make_shared<MXKFetchTransportUntilSuccessfulOperation>(provider, 0.5, 2.0);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  // The operation starts on a background queue, so the clock must not move before its timer
  // exists; otherwise the advance would not count towards the delay.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return clock.clock().pendingTimerCount() == 1; }));

  clock.advance(0.5);
  settle();
  EXPECT_EQ(provider->attempts, 1);
  // The first attempt comes at 0.5 seconds and each retry 2.0 seconds after a failure, so attempts
  // 2, 3 and 4 fall at 2.5, 4.5 and 6.5 seconds. Advancing by 1.9 and then 0.1 exposes a retry
  // that comes too early as well as one that is missing.
  for (int retry = 1; retry <= 3; ++retry) {
    clock.advance(1.9);
    settle();
    EXPECT_EQ(provider->attempts, retry) << "no attempt before the retry delay";
    clock.advance(0.1);
    settle();
    EXPECT_EQ(provider->attempts, retry + 1);
  }
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  EXPECT_EQ(operation->error(), nullptr);
  EXPECT_EQ(operation->resultObject(), provider->given);
}

TEST(MXKFetchTransportUntilSuccessfulOperation, CancellingWhileARetryIsPendingEndsWith404AndStopsTrying) {
  PFScopedManualClock clock;
  auto provider = std::make_shared<FlakyProvider>(100);
  auto operation = std::make_shared<MXKFetchTransportUntilSuccessfulOperation>(provider, 0, 1.0);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return clock.clock().pendingTimerCount() == 1; }));
  // Even a zero initial delay goes through a timer, so the clock has to be advanced by 0 to fire
  // it.
  clock.advance(0);
  // Waiting for the new timer as well as the attempt makes sure that the cancel lands between two
  // attempts, not during a fetch.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return provider->attempts == 1 && clock.clock().pendingTimerCount() == 1; }));

  operation->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(operation->error(), KXTErrorCancelled));
  // This spans five retry delays, so a timer left behind by the cancel would raise the attempt
  // count above 1.
  clock.advance(5.0);
  settle();
  EXPECT_EQ(provider->attempts, 1);
}

}  // namespace

// Beside the transport fetch: the other remote operation that needs no peer.
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKImmediatelySucceedingRemoteTaskOperation.h"

TEST(MXKImmediatelySucceedingRemoteTaskOperation, EndsWithItsResultWithoutAConnection) {
  auto result = std::make_shared<MXKFetchMentorixDaemonStateResultObject>();
  // The second round expects a null result: having nothing to return must still end the operation
  // without an error.
  for (const auto& expected : {std::shared_ptr<PFObject>(result), std::shared_ptr<PFObject>()}) {
    auto operation = mxk_immediatelySucceedingOperationWithRequestResultObject(
        std::make_shared<MXKFetchMentorixDaemonStateRequest>(), expected);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    EXPECT_EQ(operation->error(), nullptr);
    EXPECT_EQ(operation->resultObject(), expected);
  }
}
