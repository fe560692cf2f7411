/*
 * Runs a block after other operations by wrapping it in an operation that depends on them and
 * adding that to the queue. The functions themselves do not wait for the operations.
 */
#include "LessonaryViewModelKit/foundation/utilities/LVMOperationQueueAdditions.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFOperation.h"
#include "platform/foundation/PFOperationQueue.h"

void lvm_waitForOperationsToFinishAndPerformBlock(const std::shared_ptr<PFOperationQueue>& queue,
                                                  const std::vector<std::shared_ptr<PFOperation>>& operations,
                                                  std::function<void()> block) {
  PF_PARAMETER_ASSERT(queue != nullptr);
  PF_PARAMETER_ASSERT(block != nullptr);
  auto operation = std::make_shared<PFBlockOperation>(std::move(block));
  // The dependencies must be in place before the operation is added, since the queue may start it
  // at once. Null entries are skipped.
  for (const auto& dependency : operations)
    if (dependency) operation->addDependency(dependency);
  queue->addOperation(operation);
}

void lvm_waitForOperationToFinishAndPerformBlock(const std::shared_ptr<PFOperationQueue>& queue,
                                                 const std::shared_ptr<PFOperation>& operation,
                                                 std::function<void()> block) {
  // A null operation becomes a list with one null entry, so the block then waits for nothing.
  lvm_waitForOperationsToFinishAndPerformBlock(queue, {operation}, std::move(block));
}
