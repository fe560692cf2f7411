#include "LessonaryViewModelKit/session/lifecycle/LVMClassSessionLifecycleOperation.h"

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/session/lifecycle/LVMMaintainClassSessionOperation.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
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
  PFRunLoop::main().performBlock([self] {
    // Cancelled before this step: the cancel's own step ends the operation.
    if (!self->isExecuting() || self->isCancelled()) return;
    auto maintenance = std::make_shared<LVMMaintainClassSessionOperation>(self->courseIdentifier_);
    auto weakSelf = self->weakAs<LVMClassSessionLifecycleOperation>();
    maintenance->addTargetSelectorForOperationEvents(
        self,
        [weakSelf](const std::shared_ptr<KXTOperation>& finished) {
          if (auto operation = weakSelf.lock()) operation->maintenanceOperationDidFinish(finished);
        },
        KXTOperationEventFinished);
    lvmSharedBackgroundQueue()->addOperation(maintenance);
    self->maintenanceOperation_ = std::move(maintenance);
  });
}

void LVMClassSessionLifecycleOperation::didCancel() {
  KXTOperation::didCancel();
  auto self = sharedAs<LVMClassSessionLifecycleOperation>();
  PFRunLoop::main().performBlock([self] {
    if (!self->isExecuting()) return;
    // Not started yet: there is nothing to clear.
    if (!self->maintenanceOperation_) return self->endOperationWithError(MXKKXTError(404));
    self->maintenanceOperation_->cancel();
  });
}

void LVMClassSessionLifecycleOperation::maintenanceOperationDidFinish(const std::shared_ptr<KXTOperation>&) {
  // The maintenance operation ends only when cancelled: the class is over.
  auto clear = std::make_shared<MXKSetActiveControlGroupRequest>();
  auto operation = LVM::WB()->daemonProxy()->operationForRequest(clear);
  PF_ASSERT(operation != nullptr, "LVMClassSessionLifecycleOperation: the daemon proxy gave no operation");
  auto weakSelf = weakAs<LVMClassSessionLifecycleOperation>();
  operation->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weakSelf](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weakSelf.lock()) self->clearActiveCourseIdentifierOperationDidFinish(finished);
      },
      KXTOperationEventFinished);
  lvmSharedBackgroundQueue()->addOperation(operation);
}

void LVMClassSessionLifecycleOperation::clearActiveCourseIdentifierOperationDidFinish(
    const std::shared_ptr<KXTOperation>& operation) {
  if (operation->error())
    mxk_lessonaryGeneral().error("Failed to clear active course identifier: %{public}s",
                                 PFVerboseDescription(operation->error()));
  if (isCancelled()) return endOperationWithError(MXKKXTError(404));
  endOperationWithResultObject(nullptr);
}
