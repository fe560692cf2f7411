/*
 * Runs an inner fetch operation for the context provider services and hands its lists on as
 * printable copies. The work moves to the main thread, where the inner operation is made, given
 * its observers and put on the background queue. Lists come back by two paths, the observation of
 * changes and the finish event, and both meet in one update method on the main thread. There
 * observing_ decides whether a list is posted or ends the operation. A cancel can end the
 * operation between two of these hops, so the start and the update each check again that it is
 * still executing.
 */
#include "MentorixKit/apps_sharing/MXKFetchPrintableGradekitContextProviderServicesOperation.h"

#include "MentorixKit/apps_sharing/MXKGradekitOperationSupport.h"
#include "MentorixKit/apps_sharing/MXKGradekitPayloads.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"

bool MXKFetchPrintableGradekitContextProviderServicesOperation::validateRequest(
    const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  return validateRequestOfClass<MXKFetchPrintableGradekitContextProviderServicesRequest>(request, error);
}

void MXKFetchPrintableGradekitContextProviderServicesOperation::runWithRequest(
    const std::shared_ptr<KXTTaskRequest>& request) {
  if (!isExecuting()) return;
  if (isCanceled()) return endOperationWithError(mxk_gradekitCancelledError());
  auto typed = std::dynamic_pointer_cast<MXKFetchPrintableGradekitContextProviderServicesRequest>(request);
  PF_ASSERT(typed != nullptr, "expected %@, got %@", "MXKFetchPrintableGradekitContextProviderServicesRequest",
            request ? request->className() : std::string("(null)"));
  kxt_performBlockOnMainRunLoop(
      [self = sharedAs<MXKFetchPrintableGradekitContextProviderServicesOperation>(), watching = typed->watching()] {
        self->start(watching);
      });
}

void MXKFetchPrintableGradekitContextProviderServicesOperation::start(bool watching) {
  if (!isExecuting()) return;
  operation_ = std::make_shared<MXKFetchGradekitContextProviderServiceOperation>();
  std::weak_ptr<MXKFetchPrintableGradekitContextProviderServicesOperation> weak =
      sharedAs<MXKFetchPrintableGradekitContextProviderServicesOperation>();
  if (watching) {
    observing_ = true;
    operation_->setWatching(true);
    // Both operations are captured weakly, so the observer keeps neither alive. The list is read
    // when the change arrives and travels with the block, so the main thread handles that list
    // even if the inner operation has moved on since.
    observation_ = operation_->addObserver("availableServices", PFKeyValueObservingOptionNew,
                                           [weak, fetch = std::weak_ptr(operation_)](const PFKeyValueChange&) {
                                             auto operation = fetch.lock();
                                             if (!operation) return;
                                             PFDispatchMain([weak, services = operation->availableServices()] {
                                               if (auto self = weak.lock()) self->updateWithAvailableServices(services);
                                             });
                                           });
  }
  // The finish event, like the observation above, is registered before the operation is queued; a
  // fast fetch could otherwise finish unheard.
  operation_->addTargetSelectorForOperationEvents(
      sharedAs<MXKFetchPrintableGradekitContextProviderServicesOperation>(),
      [weak](const std::shared_ptr<KXTOperation>& operation) {
        if (auto self = weak.lock()) self->fetchOperationDidFinish(operation);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation_);
}

void MXKFetchPrintableGradekitContextProviderServicesOperation::fetchOperationDidFinish(
    const std::shared_ptr<KXTOperation>& operation) {
  // A cancel may already have ended this operation, in which case the late finish is dropped.
  if (!isExecuting()) return;
  if (isCanceled()) return endOperationWithError(mxk_gradekitCancelledError());
  kxt_performBlockOnMainRunLoop([self = sharedAs<MXKFetchPrintableGradekitContextProviderServicesOperation>(),
                                 operation] {
    // An error ends the operation even when it is watching. A finish without one goes through the
    // same update as a change, so while observing_ is set it posts the list and does not end the
    // operation.
    if (auto error = operation->error()) return self->endOperationWithError(error);
    self->updateWithAvailableServices(self->operation_->availableServices());
  });
}

void MXKFetchPrintableGradekitContextProviderServicesOperation::updateWithAvailableServices(
    const std::vector<GKTContextProviderServiceRef>& services) {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting()) return;
  if (isCanceled()) return endOperationWithError(mxk_gradekitCancelledError());
  // With no services the result carries an empty list, not an absent one.
  MXKFetchPrintableGradekitContextProviderServicesResultObject::Services::value_type printable;
  for (const auto& service : services) printable.push_back(std::make_shared<MXKGradekitContextProviderService>(*service));
  auto result = std::make_shared<MXKFetchPrintableGradekitContextProviderServicesResultObject>();
  result->setContextProviderServices(std::move(printable));
  if (observing_) {
    postNotificationWithName(MXKFetchPrintableGradekitContextProviderServicesDidUpdateServicesNotification,
                             {{"availableServices", result->description()}});
    return;
  }
  endOperationWithResultObject(result);
}

void MXKFetchPrintableGradekitContextProviderServicesOperation::didCancel() {
  PFDispatchMain([self = sharedAs<MXKFetchPrintableGradekitContextProviderServicesOperation>()] {
    if (!self->isExecuting()) return;
    // There is no inner operation yet if the cancel comes before start has run.
    if (self->operation_) self->operation_->cancel();
    self->endOperationWithError(mxk_gradekitCancelledError());
  });
}

// Only a watching operation has an observation to drop. Updates already sent to the main thread
// can still arrive after this and are stopped by the isExecuting check in the update.
void MXKFetchPrintableGradekitContextProviderServicesOperation::operationWillFinish() {
  if (!observing_) return;
  observing_ = false;
  observation_.reset();
}
