/*
 * Keeps one activity-assertion request running through a request performer and sends a new one
 * when it ends, until suspended or invalidated. The held operation is the state: the object counts
 * as resumed while assertionOperation_ is set, even if that operation has ended and a retry is
 * waiting. The finished event leads back to sending, at once or through the timer. The object must
 * be owned by a shared_ptr, because sending takes references to itself.
 */
#include "MentorixKit/protocol/MXKTogglableApplicationActivityAssertion.h"

#include <unistd.h>

#include "MentorixKit/protocol/MXKApplicationActivityAssertionTimeoutRevocationChannel.h"
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"

namespace {

void broadcastRevocation(std::int32_t pid) {
  MXKApplicationActivityAssertionTimeoutRevocationChannel().publishTimeoutRevocationForPID(pid);
}

}  // namespace

MXKTogglableApplicationActivityAssertion::MXKTogglableApplicationActivityAssertion(
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer, MXKTimeoutRevocationPublisher revocationPublisher)
    : requestPerformer_(std::move(requestPerformer)),
      revocationPublisher_(revocationPublisher ? std::move(revocationPublisher) : broadcastRevocation) {
  // Tests the member, as the parameter has been moved from by now.
  if (!requestPerformer_) PFFatal(PFFormat("Invalid parameter not satisfying: %@", "requestPerformer"));
}

MXKTogglableApplicationActivityAssertion::~MXKTogglableApplicationActivityAssertion() = default;

void MXKTogglableApplicationActivityAssertion::resume() {
  PF_ASSERT_MAIN_THREAD();
  PF_ASSERT(valid_, "Assertion has already been invalidated");
  // Does nothing while a retry is waiting, since the ended operation is still held; the timer does
  // the sending.
  if (isSuspended()) resumeUnderlyingAssertion();
}

void MXKTogglableApplicationActivityAssertion::suspend() {
  PF_ASSERT_MAIN_THREAD();
  PF_ASSERT(valid_, "Assertion has already been invalidated");
  if (isResumed()) suspendUnderlyingAssertion();
}

void MXKTogglableApplicationActivityAssertion::invalidate() {
  PF_ASSERT_MAIN_THREAD();
  if (!valid_) return;
  // Cleared first, so that a later finish is ignored. The operation stays held, so isResumed can
  // still be true afterwards.
  valid_ = false;
  // No renewal once invalid.
  retryTimer_.reset();
  revokeTimeout();
}

void MXKTogglableApplicationActivityAssertion::resumeUnderlyingAssertion() {
  retryTimer_.reset();
  // Carries the 300 s time-out and this process's id, the same id under which revokeTimeout
  // publishes.
  auto request = std::make_shared<MXKApplicationActivityAssertionRequest>(kKeepAliveTimeOut,
                                                                          static_cast<std::int32_t>(::getpid()));
  underlyingAssertion_ = request;
  auto operation = requestPerformer_->operationForRequest(request);
  assertionOperation_ = operation;
  sentAt_ = PFRunLoop::main().now();
  // The handler gets a weak reference, so that it does not itself keep the assertion alive.
  std::weak_ptr<PFObject> weakSelf = weak_from_this();
  operation->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weakSelf](const KXTOperationRef& op) {
        if (auto self = std::static_pointer_cast<MXKTogglableApplicationActivityAssertion>(weakSelf.lock()))
          self->underlyingAssertionOperationDidFinish(op);
      },
      KXTOperationEventFinished);
  // Queued last: the handler, the held operation and the send time must be in place before the
  // operation can end.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void MXKTogglableApplicationActivityAssertion::suspendUnderlyingAssertion() {
  retryTimer_.reset();
  underlyingAssertion_.reset();
  // Dropped before the cancel, so that its end does not send a new request.
  KXTOperationRef operation = std::move(assertionOperation_);
  assertionOperation_.reset();
  if (operation) operation->cancel();
}

void MXKTogglableApplicationActivityAssertion::underlyingAssertionOperationDidFinish(const KXTOperationRef& operation) {
  // The comparison drops a late event from an operation that was suspended or replaced; without
  // it, that event would start a second request beside the current one.
  if (operation != assertionOperation_ || !valid_ || !isResumed()) return;
  const double ranFor = PFRunLoop::main().now() - sentAt_;
  // With a pause of 1 s, a request that ends after 0.2 s is sent again about 1.2 s after it was
  // first sent, while one that ran 40 s is replaced at once.
  if (ranFor >= kRetryPause) return resumeUnderlyingAssertion();
  // Still resumed (the ended operation is held) until the pause is over.
  std::weak_ptr<PFObject> weakSelf = weak_from_this();
  retryTimer_ = PFRunLoop::main().scheduleTimer(kRetryPause, [weakSelf] {
    auto self = std::static_pointer_cast<MXKTogglableApplicationActivityAssertion>(weakSelf.lock());
    // Checked again, because the state may have changed during the pause.
    if (self && self->valid_ && self->isResumed()) self->resumeUnderlyingAssertion();
  });
}

void MXKTogglableApplicationActivityAssertion::revokeTimeout() {
  if (!underlyingAssertion_) return;
  revocationPublisher_(static_cast<std::int32_t>(::getpid()));
}
