/*
 * Runs a long-lived task that turns changes of one data-store entity into notifications to the
 * requester. The request is checked first, then the work moves to the main thread, where an
 * observer is registered with the shared store. Each change hops to the main thread and is posted
 * from there. Nothing here ends the task with success: it ends with an error, on cancelling or a
 * bad request, and operationWillFinish then takes the observer out of the store.
 */
#include "MentorixKit/apps_sharing/MXKObserveGradekitDataStoreOperation.h"

#include "MentorixKit/apps_sharing/MXKGradekitOperationSupport.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/gradekit/GKTDataStore.h"

namespace {
PFErrorRef invalidParameter(const char* name) {
  return KXTErrorWithCodeAndUserInfo(KXTErrorInvalidParameter, {{kKXTInvalidParameterErrorKey, name}});
}

// Gives nothing for a request of another class, a missing name or an unknown entity, so callers
// need a single check.
std::optional<GKTEntity> entityOfRequest(const KXTTaskRequest& request) {
  auto* observe = dynamic_cast<const MXKObserveGradekitDataStoreRequest*>(&request);
  if (!observe || !observe->entityNameToObserve()) return std::nullopt;
  return GKTEntityNamed(*observe->entityNameToObserve());
}
}  // namespace

bool MXKObserveGradekitDataStoreOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                           PFErrorRef* error) {
  if (!KXTTaskOperation::validateRequest(request, error)) return false;
  if (!std::dynamic_pointer_cast<MXKObserveGradekitDataStoreRequest>(request))
    return PFSetError(error, invalidParameter("request"));
  // An empty name and one that names no entity are refused alike.
  if (!entityOfRequest(*request)) return PFSetError(error, invalidParameter("observeRequest.entityNameToObserve"));
  return true;
}

void MXKObserveGradekitDataStoreOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  if (!isExecuting()) return;
  if (isCanceled()) return endOperationWithError(mxk_gradekitCancelledError());
  // Run in-process the request may not have been validated.
  const auto entity = request ? entityOfRequest(*request) : std::nullopt;
  if (!entity) return endOperationWithError(invalidParameter("observeRequest.entityNameToObserve"));
  // The block owns the operation so that it lives until the block runs; it may be cancelled
  // meanwhile, which is why runWithEntityClass checks the state again.
  PFDispatchMain([self = sharedAs<MXKObserveGradekitDataStoreOperation>(), entity = *entity] {
    self->runWithEntityClass(entity);
  });
}

void MXKObserveGradekitDataStoreOperation::runWithEntityClass(GKTEntity entity) {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting()) return;
  if (isCanceled()) return endOperationWithError(mxk_gradekitCancelledError());
  observer_ = std::make_shared<GKTDataObserver>(entity, std::nullopt, std::vector<GKTSortDescriptor>{});
  std::weak_ptr<MXKObserveGradekitDataStoreOperation> weak = sharedAs<MXKObserveGradekitDataStoreOperation>();
  // The operation owns the observer and the observer owns this handler, so a strong capture would
  // keep both alive for good.
  observer_->setDataChanged([weak] {
    PFDispatchMain([weak] {
      if (auto self = weak.lock()) self->dataObserverDidUpdate();
    });
  });
  GKTDataStore::shared()->registerDataObserver(observer_);
}

void MXKObserveGradekitDataStoreOperation::dataObserverDidUpdate() {
  if (!isExecuting()) return;
  if (isCanceled()) return endOperationWithError(mxk_gradekitCancelledError());
  postNotificationWithName(MXKObserveGradekitDataStoreDataChangedNotificationName, {});
}

void MXKObserveGradekitDataStoreOperation::didCancel() {
  PFDispatchMain([self = sharedAs<MXKObserveGradekitDataStoreOperation>()] {
    // The operation may have ended before this block runs, and it must not be ended twice.
    if (self->isExecuting()) self->endOperationWithError(mxk_gradekitCancelledError());
  });
}

void MXKObserveGradekitDataStoreOperation::operationWillFinish() {
  // Empty if the operation ended before it registered. The block holds the observer itself and so
  // does not depend on the operation's life.
  auto observer = observer_;
  if (!observer) return;
  mxk_onMainThread([observer] { GKTDataStore::shared()->deregisterDataObserver(observer); });
}
