/*
 * Hands a set of remote tasks to the background queue and ends the batch when the last of them has
 * ended. The counters and the started flag are used on the main thread, so starting and the end
 * after a cancel are moved there. Cancelling takes one of two paths: tasks already queued are
 * cancelled and report their own end, while tasks that were not queued are ended here.
 */
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTTaskClient.h"

KXTBatchRemoteTaskOperation::KXTBatchRemoteTaskOperation(std::vector<std::shared_ptr<KXTRemoteTaskOperation>> operations)
    : operations_(std::move(operations)) {}

KXTBatchRemoteTaskOperation::KXTBatchRemoteTaskOperation(const std::shared_ptr<KXTTaskClient>& client,
                                                         const std::vector<std::shared_ptr<KXTTaskRequest>>& requests) {
  // Without a client each request still gets an operation, one that carries a connection-lost
  // error, so the count and order keep matching the requests.
  for (const auto& request : requests)
    operations_.push_back(client ? client->prepareTaskOperationForRequest(request)
                                 : KXTRemoteTaskOperation::invalidRemoteTaskWithRequest(
                                       request, KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost)));
}

void KXTBatchRemoteTaskOperation::main() {
  auto self = sharedAs<KXTBatchRemoteTaskOperation>();
  if (PFIsMainThread())
    run();
  else
    PFRunLoop::main().performBlock([self] { self->run(); });
}

void KXTBatchRemoteTaskOperation::run() {
  // The batch may have ended between main() and this block, for example through a cancel.
  if (!isExecuting()) return;
  if (isCanceled()) {
    endTasksNeverStarted();
    return endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  }
  setTotalUnitCount(static_cast<std::int64_t>(operations_.size()));
  setCompletedUnitCount(0);
  if (operations_.empty()) return endOperationWithResultObject(nullptr);
  auto self = sharedAs<KXTBatchRemoteTaskOperation>();
  // Every task is followed before the first is queued, so that no end is missed. The handler holds
  // the batch weakly, because the batch owns the tasks and a strong reference would form a cycle.
  for (const auto& operation : operations_) {
    operation->addTargetSelectorForOperationEvents(
        self,
        [weak = std::weak_ptr<KXTBatchRemoteTaskOperation>(self)](const std::shared_ptr<KXTOperation>& op) {
          auto batch = weak.lock();
          if (!batch) return;
          // The subclass hook runs before the count and the end, so it sees the last task while
          // the batch is still executing.
          batch->remoteTaskOperationDidFinish(std::static_pointer_cast<KXTRemoteTaskOperation>(op));
          batch->setCompletedUnitCount(static_cast<std::int64_t>(++batch->finished_));
          if (batch->finished_ == batch->operations_.size()) batch->endOperationWithResultObject(nullptr);
        },
        KXTOperationEventFinished);
  }
  tasksStarted_ = true;
  for (const auto& operation : operations_) KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void KXTBatchRemoteTaskOperation::cancelledBeforeStart() {
  endTasksNeverStarted();
  KXTOperation::cancelledBeforeStart();
}

void KXTBatchRemoteTaskOperation::endTasksNeverStarted() {
  // A batch cancelled before it handed its tasks to the queue leaves them
  // to nobody: each would stay unended and whoever follows it would wait
  // for ever. They end as cancelled instead (an end is once only).
  if (tasksStarted_) return;
  for (const auto& operation : operations_) operation->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
}

void KXTBatchRemoteTaskOperation::didCancel() {
  for (const auto& operation : operations_) operation->cancel();
  auto self = sharedAs<KXTBatchRemoteTaskOperation>();
  PFRunLoop::main().performBlock([self] {
    // The batch may have ended normally before this block gets its turn.
    if (self->isExecuting()) self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  });
}
