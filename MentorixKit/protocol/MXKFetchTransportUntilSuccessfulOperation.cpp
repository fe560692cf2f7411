/*
 * Runs a loop of timer and request: main schedules the first attempt, attempt asks the provider,
 * and a failed answer schedules the next, with no limit on their number. A transport ends the
 * operation as its result, and didCancel ends it with the cancelled error. Scheduling and ending
 * happen on the main run loop, which is what keeps fetchTimer_ free of a lock.
 */
#include "MentorixKit/protocol/MXKFetchTransportUntilSuccessfulOperation.h"

#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"

MXKFetchTransportUntilSuccessfulOperation::MXKFetchTransportUntilSuccessfulOperation(
    std::shared_ptr<LSKTransportProviding> transportProvider, double delayBeforeFirstAttempt,
    double delayBetweenSubsequentAttempts)
    : transportProvider_(std::move(transportProvider)),
      delayBeforeFirstAttempt_(delayBeforeFirstAttempt),
      delayBetweenSubsequentAttempts_(delayBetweenSubsequentAttempts) {
  PF_PARAMETER_ASSERT(transportProvider_);
}

void MXKFetchTransportUntilSuccessfulOperation::main() {
  auto self = sharedAs<MXKFetchTransportUntilSuccessfulOperation>();
  kxt_performBlockOnMainRunLoop([self] {
    // Checked inside the block, since the operation may have ended before the main run loop gets
    // to it.
    if (self->isExecuting()) self->scheduleAttemptAfterDelay(self->delayBeforeFirstAttempt_);
  });
}

void MXKFetchTransportUntilSuccessfulOperation::didCancel() {
  auto self = sharedAs<MXKFetchTransportUntilSuccessfulOperation>();
  kxt_performBlockOnMainRunLoop([self] {
    if (!self->isExecuting()) return;
    self->fetchTimer_.reset();
    self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  });
}

void MXKFetchTransportUntilSuccessfulOperation::scheduleAttemptAfterDelay(double delay) {
  PF_ASSERT_MAIN_THREAD();
  // One timer at a time: attempt clears fetchTimer_ before it asks the provider, so a retry passes
  // this assertion.
  PF_ASSERT(!fetchTimer_, "Already have a transport fetch timer");
  auto weakSelf = weakAs<MXKFetchTransportUntilSuccessfulOperation>();
  fetchTimer_ = PFRunLoop::main().scheduleTimer(delay, [weakSelf] {
    if (auto self = weakSelf.lock()) self->attempt();
  });
}

void MXKFetchTransportUntilSuccessfulOperation::attempt() {
  // A timer that fires after the operation ended does nothing.
  if (!isExecuting()) return;
  fetchTimer_.reset();
  auto self = sharedAs<MXKFetchTransportUntilSuccessfulOperation>();
  // Held strongly here, unlike in the timer, so that an answer still finds the operation and a
  // transport that comes too late can be closed.
  transportProvider_->fetchTransportWithCompletion([self](KXTTransportRef transport, PFErrorRef error) {
    // The provider may answer on any thread; the retry timer belongs to the main loop.
    kxt_performBlockOnMainRunLoop([self, transport, error] {
      // isCanceled also catches a cancellation whose didCancel block has not run yet; no retry is
      // scheduled then, and that block ends the operation.
      if (!self->isExecuting() || self->isCanceled()) {
        if (transport) transport->close();
        return;
      }
      if (transport) return self->endOperationWithResultObject(transport);
      mxk_lessonaryOperation().error(
          "%{public}@: Failed to fetch transport from %{public}@. Retrying after %.2f seconds. Error: %{public}@",
          self->description(), dynamic_cast<const PFObject*>(self->transportProvider_.get()),
          self->delayBetweenSubsequentAttempts_, PFVerboseDescription(error));
      self->scheduleAttemptAfterDelay(self->delayBetweenSubsequentAttempts_);
    });
  });
}
