#pragma once
// Running a block once operations have ended, whatever their outcome.

#include <functional>
#include <memory>
#include <vector>

class PFOperation;
class PFOperationQueue;

// Adds to `queue` a block operation that runs `block` after every one of
// `operations` has finished (succeeded, failed or cancelled); with none it
// runs as soon as the queue starts it.
void lvm_waitForOperationsToFinishAndPerformBlock(const std::shared_ptr<PFOperationQueue>& queue,
                                                  const std::vector<std::shared_ptr<PFOperation>>& operations,
                                                  std::function<void()> block);
void lvm_waitForOperationToFinishAndPerformBlock(const std::shared_ptr<PFOperationQueue>& queue,
                                                 const std::shared_ptr<PFOperation>& operation,
                                                 std::function<void()> block);
