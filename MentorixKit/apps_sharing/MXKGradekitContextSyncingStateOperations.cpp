/*
 * Bridges two asynchronous data store calls, one reading and one setting the syncing state, to
 * task operations. Each store callback moves to the main loop and ends its operation with the
 * error or the result. A cancel ends the operation by the same loop, so whichever block runs first
 * wins and the other finds the operation no longer executing.
 */
#include "MentorixKit/apps_sharing/MXKGradekitContextSyncingStateOperations.h"

#include "MentorixKit/apps_sharing/MXKGradekitOperationSupport.h"
#include "MentorixKit/apps_sharing/MXKGradekitPayloads.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/gradekit/GKTDataStore.h"

namespace {
// Shared by both operations. The block holds the operation strongly, so it is still there when the
// loop gets to it, and the check keeps an operation that has already ended from being ended twice.
template <class Operation>
void endWhenCancelled(const std::shared_ptr<Operation>& operation) {
  kxt_performBlockOnMainRunLoop([operation] {
    if (operation->isExecuting()) operation->endOperationWithError(mxk_gradekitCancelledError());
  });
}
}  // namespace

bool MXKFetchGradekitContextSyncingStateOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                                   PFErrorRef* error) {
  return validateRequestOfClass<MXKFetchGradekitContextSyncingStateRequest>(request, error);
}

void MXKFetchGradekitContextSyncingStateOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  // Held weakly, so a slow store does not keep an ended operation alive; an answer for one that is
  // gone is dropped.
  std::weak_ptr<MXKFetchGradekitContextSyncingStateOperation> weak =
      sharedAs<MXKFetchGradekitContextSyncingStateOperation>();
  GKTDataStore::shared()->shouldSyncTeacherBrowsedContextsWithCompletion([weak](PFValue value, PFErrorRef error) {
    kxt_performBlockOnMainRunLoop([weak, value, error] {
      auto self = weak.lock();
      if (!self || !self->isExecuting()) return;
      if (error) return self->endOperationWithError(error);
      // The store's value may be a boolean or a number. A boolean is taken as it is; otherwise an
      // integer counts as enabled unless it is 0, so 2 gives true. A value that is neither gives
      // false.
      const bool enabled = value.boolValue().value_or(value.integerValue().value_or(0) != 0);
      self->endOperationWithResultObject(std::make_shared<MXKFetchGradekitContextSyncingStateResultObject>(enabled));
    });
  });
}

void MXKFetchGradekitContextSyncingStateOperation::didCancel() {
  endWhenCancelled(sharedAs<MXKFetchGradekitContextSyncingStateOperation>());
}

bool MXKSetGradekitContextSyncingStateOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                                 PFErrorRef* error) {
  return validateRequestOfClass<MXKSetGradekitContextSyncingStateRequest>(request, error);
}

void MXKSetGradekitContextSyncingStateOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto typed = std::dynamic_pointer_cast<MXKSetGradekitContextSyncingStateRequest>(request);
  // The request must be of the class that validateRequest checks for, since typed is used below
  // without another check.
  PF_ASSERT(typed != nullptr, "expected %@, got %@", "MXKSetGradekitContextSyncingStateRequest",
            request ? request->className() : std::string("(null)"));
  std::weak_ptr<MXKSetGradekitContextSyncingStateOperation> weak = sharedAs<MXKSetGradekitContextSyncingStateOperation>();
  GKTDataStore::shared()->setShouldSyncTeacherBrowsedContextsCompletion(typed->isSyncingEnabled(), [weak](PFErrorRef error) {
    kxt_performBlockOnMainRunLoop([weak, error] {
      auto self = weak.lock();
      // A cancelled operation has already ended by now. The store may still have taken the new
      // setting, so a cancelled end does not mean that the state is unchanged.
      if (!self || !self->isExecuting()) return;
      if (error) return self->endOperationWithError(error);
      self->endOperationWithResultObject(nullptr);
    });
  });
}

void MXKSetGradekitContextSyncingStateOperation::didCancel() {
  endWhenCancelled(sharedAs<MXKSetGradekitContextSyncingStateOperation>());
}
