/*
 * Wraps an operation in another one that limits how long it may take. Starting the wrapper arms a
 * timer, subscribes to the inner operation's finish and queues it; the wrapper then ends by the
 * inner result, the time-out or a cancel. With a timeout of 5, an inner operation done at 3 passes
 * on its result or error, while one still running at 5 makes the wrapper end with LSKErrorTimedOut
 * and is then cancelled.
 */
#include "platform/lessonarykit/LSKOperationAdditions.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

class LSKTimingOutOperation : public KXTOperation {
 public:
  LSKTimingOutOperation(std::shared_ptr<KXTOperation> operation, std::shared_ptr<LSKTimerPrimitives> timerPrimitives,
                        std::shared_ptr<PFOperationQueue> queue, std::string timerIdentifier, double timeout)
      : operation_(std::move(operation)),
        timerPrimitives_(std::move(timerPrimitives)),
        queue_(std::move(queue)),
        timerIdentifier_(std::move(timerIdentifier)),
        timeout_(timeout) {}

  bool startsOnMainThread() const override { return true; }

 protected:
  void main() override {
    // Weak, because the wrapper owns the timer and the inner operation; strong captures in their
    // callbacks could keep it alive through its own members.
    std::weak_ptr<LSKTimingOutOperation> weak = sharedAs<LSKTimingOutOperation>();
    timer_ = timerPrimitives_->scheduleTimerWithIdentifierTimeIntervalFireHandler(timerIdentifier_, timeout_, [weak] {
      if (auto self = weak.lock()) self->timedOut();
    });
    // Subscribed before the operation is queued, so that even an immediate finish is seen.
    operation_->addTargetSelectorForOperationEvents(
        nullptr, [weak](const std::shared_ptr<KXTOperation>& inner) {
          if (auto self = weak.lock()) self->innerEnded(inner);
        },
        KXTOperationEventFinished);
    queue_->addOperation(operation_);
  }

  // Any thread; the end is made on the main thread, and only once started
  // (one cancelled before it starts ends with 404 without starting anything).
  void didCancel() override {
    auto self = sharedAs<LSKTimingOutOperation>();
    PFRunLoop::main().performBlock([self] {
      if (!self->isExecuting()) return;
      self->operation_->cancel();
      self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
    });
  }

  void operationWillFinish() override {
    // Stops a timer still pending after an early finish; it is unset if main() never armed it.
    if (timer_) timer_->cancel();
  }

 private:
  void innerEnded(const std::shared_ptr<KXTOperation>& inner) {
    if (inner->error()) {
      endOperationWithError(inner->error());
    } else {
      endOperationWithResultObject(inner->resultObject());
    }
  }

  void timedOut() {
    // A late timer must neither end the wrapper twice nor cancel the inner operation.
    if (!isExecuting()) return;
    // Ended first, so the inner operation's own end (404) is ignored.
    endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorTimedOut));
    operation_->cancel();
  }

  std::shared_ptr<KXTOperation> operation_;
  std::shared_ptr<LSKTimerPrimitives> timerPrimitives_;
  std::shared_ptr<PFOperationQueue> queue_;
  std::string timerIdentifier_;
  double timeout_;
  LSKCancelableRef timer_;  // main thread
};

}  // namespace

std::shared_ptr<KXTOperation> lsk_timingOutOperationWithTimerPrimitivesOperationQueueTimerIdentifierTimeout(
    std::shared_ptr<KXTOperation> operation, std::shared_ptr<LSKTimerPrimitives> timerPrimitives,
    std::shared_ptr<PFOperationQueue> operationQueue, std::string timerIdentifier, double timeout) {
  // Checked up front because main() later dereferences all three without a test.
  PF_PARAMETER_ASSERT(operation != nullptr);
  PF_PARAMETER_ASSERT(timerPrimitives != nullptr);
  PF_PARAMETER_ASSERT(operationQueue != nullptr);
  return std::make_shared<LSKTimingOutOperation>(std::move(operation), std::move(timerPrimitives),
                                                 std::move(operationQueue), std::move(timerIdentifier), timeout);
}
