/*
 * Watches the whiteboard's active course identifier and answers each mismatch with a set-active
 * request, unless one is still unfinished. The observer's initial call makes the first comparison,
 * so main() sends nothing itself. Cancelling works in the reverse order: the subscription stops,
 * the requests are cancelled, and a barrier on the private queue ends the operation. The
 * observation is set up and torn down on the main run loop.
 */
#include "LessonaryViewModelKit/session/lifecycle/LVMMaintainClassSessionOperation.h"

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/session/lifecycle/LVMSetActiveControlGroupOperation.h"
#include "MentorixKit/client/MXKActiveCourseIdentifierController.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

LVMMaintainClassSessionOperation::LVMMaintainClassSessionOperation(FWFControlGroupIdentifierRef courseIdentifier)
    : courseIdentifier_(std::move(courseIdentifier)) {
  PF_PARAMETER_ASSERT(courseIdentifier_ != nullptr);
}

const std::shared_ptr<KXTOperationQueue>& LVMMaintainClassSessionOperation::queue() {
  // Made on first use. A cancel before any request was sent also comes through here, and its
  // barrier then runs on an empty queue.
  if (!queue_) {
    queue_ = std::make_shared<KXTOperationQueue>();
    queue_->setMaxConcurrentOperationCount(1);
  }
  return queue_;
}

void LVMMaintainClassSessionOperation::main() {
  auto self = sharedAs<LVMMaintainClassSessionOperation>();
  PFRunLoop::main().performBlock([self] {
    // If the cancel came first, no subscription is made; the block posted by didCancel() ends the
    // operation.
    if (self->isCancelled() || !self->isExecuting()) return;
    auto controller = LVM::WB()->activeCourseIdentifierController();
    std::weak_ptr<MXKActiveCourseIdentifierController> weakController = controller;
    // Both captures are weak, so the observer keeps neither the operation nor the controller
    // alive.
    auto weakSelf = self->weakAs<LVMMaintainClassSessionOperation>();
    // The current value arrives at once, then every change.
    self->activeCourseIdentifierSubscription_ = controller->addObserver(
        "activeCourseIdentifier", PFKeyValueObservingOptionInitial | PFKeyValueObservingOptionNew,
        [weakSelf, weakController](const PFKeyValueChange&) {
          auto operation = weakSelf.lock();
          auto controller = weakController.lock();
          if (operation && controller) operation->activeCourseIdentifierDidChange(controller->activeCourseIdentifier());
        });
  });
}

// For a maintained course A: none seen sends a request for A; B seen while that request is
// unfinished sends nothing; B seen after it has finished sends A again; A seen sends nothing.
void LVMMaintainClassSessionOperation::activeCourseIdentifierDidChange(const FWFControlGroupIdentifierRef& active) {
  if (active && active->isEqual(*courseIdentifier_)) return;
  // A request for the course is still on its way: the value seen is one
  // the daemon answered before it, and a second request would only repeat it.
  if (outstandingRequest_ && !outstandingRequest_->isFinished()) return;
  sendRequestFor(courseIdentifier_);
}

void LVMMaintainClassSessionOperation::sendRequestFor(const FWFControlGroupIdentifierRef& courseIdentifier) {
  auto operation = lvm_setActiveControlGroupOperation(courseIdentifier);
  // Only failures are heard. Success needs no handling, since the observed identifier shows the
  // result.
  lvm_addOperationTarget(*operation, *this, &LVMMaintainClassSessionOperation::setActiveCourseIdentifierOperationDidFail,
                         KXTOperationEventFailed);
  // A newer request supersedes one still on its way.
  queue()->cancelAllOperations();
  queue()->addOperation(operation);
  // Kept after it finishes, so the check for an outstanding request asks isFinished() as well as
  // testing for null.
  outstandingRequest_ = std::move(operation);
}

void LVMMaintainClassSessionOperation::setActiveCourseIdentifierOperationDidFail(
    const std::shared_ptr<KXTOperation>& operation) {
  // A failure that comes with a cancel is expected and is not logged as an error.
  if (isCancelled() || operation->isCancelled()) return;
  PF_ASSERT(operation->error() != nullptr, "LVMMaintainClassSessionOperation: a failed request without an error");
  mxk_lessonaryGeneral().error("Failed to set active course identifier to %{public}s: %{public}s",
                               courseIdentifier_->stringValue(), PFVerboseDescription(operation->error()));
}

void LVMMaintainClassSessionOperation::didCancel() {
  KXTOperation::didCancel();
  auto self = sharedAs<LVMMaintainClassSessionOperation>();
  // The strong capture, here and in the barrier block, keeps the operation alive until it has
  // ended.
  PFRunLoop::main().performBlock([self] {
    if (!self->isExecuting()) return;
    // The subscription goes first. A change seen after the requests were cancelled could otherwise
    // queue a new one.
    if (self->activeCourseIdentifierSubscription_) {
      self->activeCourseIdentifierSubscription_->cancel();
      self->activeCourseIdentifierSubscription_ = nullptr;
    }
    self->queue()->cancelAllOperations();
    // Ends once every request already sent has finished.
    self->queue()->addBarrierBlock([self] { self->endOperationWithError(MXKKXTError(404)); });
  });
}
