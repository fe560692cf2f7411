/*
 * Waits on key-value observation instead of polling: main() moves to the main run loop, subscribes
 * to the reporter and checks its state once, and each later change runs the same check until the
 * operation ends. Cancelling is posted to the same run loop, so it cannot cut in between
 * subscribing and the first check.
 */
#include "MentorixKit/catalog/MXKWaitForACLToFinishUpdatingOperation.h"

#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"

MXKWaitForACLToFinishUpdatingOperation::MXKWaitForACLToFinishUpdatingOperation(
    std::shared_ptr<MXKACLUpdateStatusReporting> statusReporter)
    : statusReporter_(std::move(statusReporter)) {
  if (!statusReporter_) PFFatal(PFFormat("Invalid parameter not satisfying: %@", "statusReporter"));
}

void MXKWaitForACLToFinishUpdatingOperation::main() {
  auto self = sharedAs<MXKWaitForACLToFinishUpdatingOperation>();
  kxt_performBlockOnMainRunLoop([self] {
    // A cancel may have ended the operation before this block got its turn; subscribing then would
    // leave an observation behind.
    if (!self->isExecuting()) return;
    // The operation owns the observation, so a strong capture in the callback would keep the
    // operation alive through itself.
    std::weak_ptr<MXKWaitForACLToFinishUpdatingOperation> weak = self;
    self->observation_ = self->statusReporter_->addObserver(MXKUpdatingACLKey, 0, [weak](const PFKeyValueChange&) {
      if (auto op = weak.lock()) op->checkStatus();
    });
    // Checked only after subscribing, so an update that finishes in between is not missed.
    self->checkStatus();
  });
}

void MXKWaitForACLToFinishUpdatingOperation::checkStatus() {
  if (isExecuting() && !statusReporter_->isUpdatingACL()) endOperationWithResultObject(nullptr);
}

void MXKWaitForACLToFinishUpdatingOperation::didCancel() {
  KXTOperation::didCancel();
  auto self = sharedAs<MXKWaitForACLToFinishUpdatingOperation>();
  kxt_performBlockOnMainRunLoop([self] {
    if (self->isExecuting()) self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  });
}

void MXKWaitForACLToFinishUpdatingOperation::operationWillFinish() {
  // Ends come from the main run loop, where the observation was made.
  observation_.reset();
}
