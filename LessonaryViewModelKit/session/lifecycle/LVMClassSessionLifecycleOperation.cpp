/*
 * Drives one class session on the daemon through two child operations in sequence: maintenance,
 * then a request that clears the active class. Normal flow is main(), a cancel, the maintenance
 * operation's finish, the clear request's finish and then the end of this operation. State is
 * touched in blocks on the main run loop, so starting and cancelling cannot interleave, and
 * maintenanceOperation_ tells the cancel step whether there is anything to wind down.
 */
#include "LessonaryViewModelKit/session/lifecycle/LVMClassSessionLifecycleOperation.h"

#include "LessonaryViewModelKit/session/lifecycle/LVMMaintainClassSessionOperation.h"
#include "LessonaryViewModelKit/session/lifecycle/LVMSetActiveControlGroupOperation.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

namespace {
const std::shared_ptr<KXTOperationQueue>& lvmSharedBackgroundQueue() {
  const auto& queue = KXTOperationQueue::lsk_backgroundQueue();
  PF_ASSERT(queue != nullptr, "LVMClassSessionLifecycleOperation: there is no shared background queue");
  return queue;
}
}  // namespace

LVMClassSessionLifecycleOperation::LVMClassSessionLifecycleOperation(FWFControlGroupIdentifierRef courseIdentifier)
    : courseIdentifier_(std::move(courseIdentifier)) {
  PF_PARAMETER_ASSERT(courseIdentifier_ != nullptr);
}

void LVMClassSessionLifecycleOperation::main() {
  auto self = sharedAs<LVMClassSessionLifecycleOperation>();
  // The strong capture keeps the operation alive until the block has run.
  PFRunLoop::main().performBlock([self] {
    // Cancelled before this step: the cancel's own step ends the operation.
    if (!self->isExecuting() || self->isCancelled()) return;
    auto maintenance = std::make_shared<LVMMaintainClassSessionOperation>(self->courseIdentifier_);
    // The target is added before the operation is queued, so its finish cannot be missed.
    lvm_addOperationTarget(*maintenance, *self, &LVMClassSessionLifecycleOperation::maintenanceOperationDidFinish,
                           KXTOperationEventFinished);
    // Children go to the shared queue. On the width-1 queue that runs this operation they would
    // wait for it to finish, while it waits for them.
    lvmSharedBackgroundQueue()->addOperation(maintenance);
    self->maintenanceOperation_ = std::move(maintenance);
  });
}

void LVMClassSessionLifecycleOperation::didCancel() {
  KXTOperation::didCancel();
  auto self = sharedAs<LVMClassSessionLifecycleOperation>();
  PFRunLoop::main().performBlock([self] {
    // A cancel that comes before execution or after the end has nothing to wind down here.
    if (!self->isExecuting()) return;
    // Not started yet: there is nothing to clear.
    if (!self->maintenanceOperation_) return self->endOperationWithError(MXKKXTError(404));
    // This does not end the lifecycle operation. The maintenance operation's finish event leads to
    // the clear request, and that request's finish ends it.
    self->maintenanceOperation_->cancel();
  });
}

void LVMClassSessionLifecycleOperation::maintenanceOperationDidFinish(const std::shared_ptr<KXTOperation>&) {
  // The maintenance operation ends only when cancelled: the class is over.
  auto operation = lvm_setActiveControlGroupOperation(nullptr);
  // Listens for finished rather than failed, because this operation has to end whether or not the
  // clear succeeds.
  lvm_addOperationTarget(*operation, *this,
                         &LVMClassSessionLifecycleOperation::clearActiveCourseIdentifierOperationDidFinish,
                         KXTOperationEventFinished);
  lvmSharedBackgroundQueue()->addOperation(operation);
}

void LVMClassSessionLifecycleOperation::clearActiveCourseIdentifierOperationDidFinish(
    const std::shared_ptr<KXTOperation>& operation) {
  // A failed clear is only logged. Returning here instead would leave the operation executing and
  // block the next one on its queue.
  if (operation->error())
    mxk_lessonaryGeneral().error("Failed to clear active course identifier: %{public}s",
                                 PFVerboseDescription(operation->error()));
  if (isCancelled()) return endOperationWithError(MXKKXTError(404));
  endOperationWithResultObject(nullptr);
}
