/*
 * Moves the start and the cancellation of a casting operation to the main thread, where each
 * posted step first checks that the operation still executes, since it may have ended meanwhile.
 */
#include "LessonaryViewModelKit/session/casting/LVMCastingOperation.h"

#include "platform/foundation/PFRunLoop.h"

void LVMCastingOperation::main() { lvm_postStepToMain(*this, &LVMCastingOperation::beginIfExecuting); }

void LVMCastingOperation::beginIfExecuting() {
  if (isExecuting()) begin();
}

void LVMCastingOperation::didCancel() {
  KXTOperation::didCancel();
  lvm_postStepToMain(*this, &LVMCastingOperation::cancelStep);
}

void LVMCastingOperation::cancelStep() {
  if (!isExecuting()) return;
  dropChildren();
  endOperationWithError(lvm_catalogCancelledError());
}
