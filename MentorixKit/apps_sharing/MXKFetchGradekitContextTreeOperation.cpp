/*
 * Builds a context tree by recursion: each operation reads the children of its own context, then
 * starts one operation of the same kind per child. A barrier that depends on all the child
 * operations reports when the last has ended, and the parent then joins their nodes under its own.
 * Reads and subtrees are queued on the background queue, while the fields are handled on the main
 * run loop. A cancel passes down from parent to children, and events that arrive after an
 * operation has ended are ignored.
 */
#include "MentorixKit/apps_sharing/MXKFetchGradekitContextTreeOperation.h"

#include "MentorixKit/apps_sharing/MXKGradekitContextNode.h"
#include "MentorixKit/apps_sharing/MXKGradekitOperationSupport.h"
#include "MentorixKit/apps_sharing/MXKGradekitPayloads.h"
#include "platform/kestrix/KXTOperationQueue.h"

namespace {
// Ends once the operations it depends on have all ended.
class MXKGradekitBarrierOperation : public KXTOperation {
 protected:
  // Carries no result of its own; whoever waits for it reads the outcomes from the operations it
  // depended on.
  void main() override { endOperationWithResultObject(nullptr); }
};
}  // namespace

void MXKFetchGradekitContextTreeOperation::main() {
  // Every field is touched on the main thread only, cancellation included.
  kxt_performBlockOnMainRunLoop([self = sharedAs<MXKFetchGradekitContextTreeOperation>()] { self->run(); });
}

void MXKFetchGradekitContextTreeOperation::run() {
  if (!isExecuting()) return;
  fetchChildContextsOperation_ = std::make_shared<MXKFetchGradekitChildContextsOperation>(gradekitContext_);
  std::weak_ptr<MXKFetchGradekitContextTreeOperation> weak = sharedAs<MXKFetchGradekitContextTreeOperation>();
  // The handler is attached before the read is queued, so the finish event cannot be missed.
  fetchChildContextsOperation_->addTargetSelectorForOperationEvents(
      sharedAs<MXKFetchGradekitContextTreeOperation>(),
      [weak](const std::shared_ptr<KXTOperation>& operation) {
        if (auto self = weak.lock()) self->fetchChildContextsOperationDidFinish(operation);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(fetchChildContextsOperation_);
}

void MXKFetchGradekitContextTreeOperation::fetchChildContextsOperationDidFinish(
    const std::shared_ptr<KXTOperation>& operation) {
  if (!isExecuting()) return;
  if (auto error = operation->error()) return endOperationWithError(error);
  auto list = std::dynamic_pointer_cast<MXKGradekitContextList>(operation->resultObject());
  const auto children = list ? list->contexts : std::vector<GKTContextRef>{};
  // With a limit of 2, this context goes deeper and its children run with 1; each of those still
  // reads its children but ends as a leaf. Without a limit the depth is ignored, even once the
  // counting down takes it below zero.
  const bool deeper = !(limitFetch_ && fetchDepth_ <= 1);
  if (children.empty() || !deeper)
    return endOperationWithResultObject(std::make_shared<MXKGradekitContextNode>(gradekitContext_, std::nullopt));

  auto barrier = std::make_shared<MXKGradekitBarrierOperation>();
  std::vector<std::shared_ptr<PFOperation>> dependencies;
  for (const auto& child : children) {
    auto tree = std::make_shared<MXKFetchGradekitContextTreeOperation>(child, limitFetch_, fetchDepth_ - 1);
    // Stored in the children's display order, which later decides the order of the nodes and which
    // error is reported.
    fetchChildContextTreeOperations_.push_back(tree);
    dependencies.push_back(tree);
  }
  // The barrier gets its dependencies before it is queued; without them it could finish while
  // subtrees are still being read.
  barrier->kxt_addDependencies(dependencies);
  std::weak_ptr<MXKFetchGradekitContextTreeOperation> weak = sharedAs<MXKFetchGradekitContextTreeOperation>();
  barrier->addTargetSelectorForOperationEvents(
      sharedAs<MXKFetchGradekitContextTreeOperation>(),
      [weak](const std::shared_ptr<KXTOperation>&) {
        if (auto self = weak.lock()) self->fetchChildContextTreeOperationsDidFinish();
      },
      KXTOperationEventFinished);
  const auto& queue = KXTOperationQueue::lsk_backgroundQueue();
  for (const auto& tree : fetchChildContextTreeOperations_) queue->addOperation(tree);
  queue->addOperation(barrier);
}

void MXKFetchGradekitContextTreeOperation::fetchChildContextTreeOperationsDidFinish() {
  if (!isExecuting()) return;
  MXKGradekitContextNode::NodeList::value_type nodes;
  for (const auto& tree : fetchChildContextTreeOperations_) {
    // Goes by display order and not by time: if the second and third subtrees both failed, the
    // second one's error is reported even if the third failed earlier.
    if (auto error = tree->error()) return endOperationWithError(error);
    auto node = std::dynamic_pointer_cast<MXKGradekitContextNode>(tree->resultObject());
    // A subtree that ended with neither an error nor a node is treated as cancelled, so a tree
    // with a gap is never returned.
    if (!node) return endOperationWithError(mxk_gradekitCancelledError());
    nodes.push_back(node);
  }
  endOperationWithResultObject(std::make_shared<MXKGradekitContextNode>(gradekitContext_, std::move(nodes)));
}

// Each subtree cancelled here does the same for its own children, so the cancel reaches every
// level. This operation ends right away without waiting for them, and their later finish events
// stop at the executing checks.
void MXKFetchGradekitContextTreeOperation::didCancel() {
  kxt_performBlockOnMainRunLoop([self = sharedAs<MXKFetchGradekitContextTreeOperation>()] {
    if (!self->isExecuting()) return;
    if (self->fetchChildContextsOperation_) self->fetchChildContextsOperation_->cancel();
    for (const auto& tree : self->fetchChildContextTreeOperations_) tree->cancel();
    self->endOperationWithError(mxk_gradekitCancelledError());
  });
}
