/*
 * Answers a request for the context trees of all apps by running one tree fetch from the invisible
 * root above them. The request's depth is converted to the tree fetch's own count, the fetch runs
 * on the background queue, and its finish event hands the root's children over as the result.
 * Cancelling stops the tree fetch and ends this operation at once, so each later step first checks
 * that the operation is still executing.
 */
#include "MentorixKit/apps_sharing/MXKFetchGradekitApplicationContextTreesOperation.h"

#include <limits>

#include "MentorixKit/apps_sharing/MXKGradekitOperationSupport.h"
#include "MentorixKit/apps_sharing/MXKGradekitPayloads.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"

bool MXKFetchGradekitApplicationContextTreesOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                                       PFErrorRef* error) {
  return validateRequestOfClass<MXKFetchGradekitApplicationContextTreesRequest>(request, error);
}

void MXKFetchGradekitApplicationContextTreesOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto typed = std::dynamic_pointer_cast<MXKFetchGradekitApplicationContextTreesRequest>(request);
  PF_ASSERT(typed != nullptr, "expected %@, got %@", "MXKFetchGradekitApplicationContextTreesRequest",
            request ? request->className() : std::string("(null)"));
  // The invisible root above the apps takes one level. A depth beyond what
  // a signed count holds is whole trees, not a wrapped-around zero.
  constexpr auto kMaximumDepth = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - 1);
  // The minimum is taken while the value is still unsigned, so neither the cast nor the added one
  // can overflow. A request depth of 0 becomes 1, at which the root comes back as a leaf and no
  // app is returned; 1 becomes 2, which gives the apps without children.
  const auto depth = static_cast<std::int64_t>(std::min(typed->fetchDepth(), kMaximumDepth)) + 1;
  // The null context makes the tree fetch start above the apps' main contexts.
  fetchRootContextTreeOperation_ =
      std::make_shared<MXKFetchGradekitContextTreeOperation>(nullptr, typed->shouldLimitFetch(), depth);
  std::weak_ptr<MXKFetchGradekitApplicationContextTreesOperation> weak =
      sharedAs<MXKFetchGradekitApplicationContextTreesOperation>();
  fetchRootContextTreeOperation_->addTargetSelectorForOperationEvents(
      sharedAs<MXKFetchGradekitApplicationContextTreesOperation>(),
      [weak](const std::shared_ptr<KXTOperation>& operation) {
        if (auto self = weak.lock()) self->fetchRootContextTreeOperationDidFinish(operation);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(fetchRootContextTreeOperation_);
}

void MXKFetchGradekitApplicationContextTreesOperation::fetchRootContextTreeOperationDidFinish(
    const std::shared_ptr<KXTOperation>& operation) {
  // After a cancel this operation has already ended, and a late finish event must not end it a
  // second time.
  if (!isExecuting()) return;
  if (auto error = operation->error()) return endOperationWithError(error);
  auto root = std::dynamic_pointer_cast<MXKGradekitContextNode>(operation->resultObject());
  auto result = std::make_shared<MXKFetchGradekitApplicationContextTreesResultObject>();
  // The root itself stands for no app and is dropped; only its children go into the result.
  if (root) result->setApplicationRootNodes(root->childNodes());
  endOperationWithResultObject(result);
}

void MXKFetchGradekitApplicationContextTreesOperation::didCancel() {
  PFDispatchMain([self = sharedAs<MXKFetchGradekitApplicationContextTreesOperation>()] {
    if (!self->isExecuting()) return;
    if (self->fetchRootContextTreeOperation_) self->fetchRootContextTreeOperation_->cancel();
    self->endOperationWithError(mxk_gradekitCancelledError());
  });
}
