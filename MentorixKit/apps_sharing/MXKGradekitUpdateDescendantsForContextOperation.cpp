/*
 * Refreshes context trees in two stages: a child operation fetches the provider services, then the
 * chosen ones are connected and asked to update each path. The replies arrive in any order, so a
 * counter joins them: each connection and each path enters the group before its call and leaves it
 * on reply, and the last leave ends the operation. The first error is stashed and reported only at
 * that point. Since a cancel can end the operation at any stage, each later step checks that it is
 * still executing.
 */
#include "MentorixKit/apps_sharing/MXKGradekitUpdateDescendantsForContextOperation.h"

#include "MentorixKit/apps_sharing/MXKFetchGradekitContextProviderServiceOperation.h"
#include "MentorixKit/apps_sharing/MXKGradekitOperationSupport.h"
#include "MentorixKit/apps_sharing/MXKGradekitPayloads.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"

namespace {
constexpr long kNoContextProviderServiceError = 35;
}

bool MXKGradekitUpdateDescendantsForContextOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                                      PFErrorRef* error) {
  return validateRequestOfClass<MXKGradekitUpdateDescendantsForContextRequest>(request, error);
}

void MXKGradekitUpdateDescendantsForContextOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  if (!isExecuting()) return;
  if (isCanceled()) return endOperationWithError(mxk_gradekitCancelledError());
  auto fetch = std::make_shared<MXKFetchGradekitContextProviderServiceOperation>();
  std::weak_ptr<MXKGradekitUpdateDescendantsForContextOperation> weak =
      sharedAs<MXKGradekitUpdateDescendantsForContextOperation>();
  // The observer is added before the fetch is queued, so its finish cannot be missed. The block
  // holds a weak pointer and does not itself keep this operation alive.
  fetch->addTargetSelectorForOperationEvents(
      sharedAs<MXKGradekitUpdateDescendantsForContextOperation>(),
      [weak](const std::shared_ptr<KXTOperation>& operation) {
        if (auto self = weak.lock()) self->fetchOperationDidFinish(operation);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(fetch);
}

void MXKGradekitUpdateDescendantsForContextOperation::fetchOperationDidFinish(
    const std::shared_ptr<KXTOperation>& operation) {
  PF_ASSERT_MAIN_THREAD();
  // A cancel ends this operation without stopping the fetch, so a fetch that finishes afterwards
  // is ignored here.
  if (!isExecuting()) return;
  if (isCanceled()) return endOperationWithError(mxk_gradekitCancelledError());
  if (auto error = operation->error()) return endOperationWithError(error);
  // A result of another type, or none, counts as an empty service list.
  auto list = std::dynamic_pointer_cast<MXKGradekitContextProviderServiceList>(operation->resultObject());
  const auto services = list ? list->services : std::vector<GKTContextProviderServiceRef>{};
  auto request = std::dynamic_pointer_cast<MXKGradekitUpdateDescendantsForContextRequest>(this->request());
  PF_ASSERT(request != nullptr, "expected %@, got %@", "MXKGradekitUpdateDescendantsForContextRequest",
            this->request() ? this->request()->className() : std::string("(null)"));
  const auto& appBundleIdentifier = request->appBundleIdentifier();
  // With no services, a named app is an error, but a request for every provider succeeds because
  // there is nothing to refresh.
  if (services.empty()) {
    if (appBundleIdentifier) return endOperationWithError(MXKErrorWithCodeAndUserInfo(kNoContextProviderServiceError, nullptr));
    return endOperationWithResultObject(nullptr);
  }
  std::vector<GKTContextProviderServiceRef> chosen;
  // Only the first service with the app's identifier is taken, even if the list holds several.
  if (appBundleIdentifier) {
    for (const auto& service : services) {
      if (service->appIdentifier() != *appBundleIdentifier) continue;
      chosen.push_back(service);
      break;
    }
    if (chosen.empty()) return endOperationWithError(MXKErrorWithCodeAndUserInfo(kNoContextProviderServiceError, nullptr));
  } else {
    chosen = services;
  }
  // Recorded before the first connect, so that operationWillFinish can disconnect the services
  // even if the operation ends while they are still connecting.
  servicesToPoke_ = chosen;
  std::weak_ptr<MXKGradekitUpdateDescendantsForContextOperation> weak =
      sharedAs<MXKGradekitUpdateDescendantsForContextOperation>();
  for (const auto& service : chosen) {
    enterGroup();
    service->connectWithCompletionHandler([weak, service](PFErrorRef error) {
      auto self = weak.lock();
      if (!self) return;
      // The paths must enter the group before the connection leaves it, or the count could reach
      // zero too early. One service with two paths goes from 1 to 3 in serviceDidConnect, to 2
      // with this leave, and to 0 after the second update.
      self->serviceDidConnect(service, error);
      self->leaveGroup();
    });
  }
}

void MXKGradekitUpdateDescendantsForContextOperation::serviceDidConnect(const GKTContextProviderServiceRef& service,
                                                                        const PFErrorRef& error) {
  PF_ASSERT_MAIN_THREAD();
  // A failed connection asks for no paths; the caller still leaves the group, so the other
  // services carry on.
  if (error) return stash(error);
  auto request = std::dynamic_pointer_cast<MXKGradekitUpdateDescendantsForContextRequest>(this->request());
  auto paths = request->contextPaths().value_or(std::vector<std::vector<std::string>>{});
  // Absent or empty paths become one empty path, so each connected service gets at least one
  // update call.
  if (paths.empty()) paths.emplace_back();
  std::weak_ptr<MXKGradekitUpdateDescendantsForContextOperation> weak =
      sharedAs<MXKGradekitUpdateDescendantsForContextOperation>();
  for (auto& path : paths) {
    enterGroup();
    // The paths are this call's own copy, so moving them out does not affect the next service,
    // which reads the request again.
    service->updateDescendantsOfContextPathCompletion(std::move(path), [weak](PFErrorRef updateError) {
      if (auto self = weak.lock()) self->serviceDidUpdateDescendantsWithError(updateError);
    });
  }
}

void MXKGradekitUpdateDescendantsForContextOperation::serviceDidUpdateDescendantsWithError(const PFErrorRef& error) {
  // Stashed before leaving, because the last leave schedules the end that reads the error. A null
  // error or a later one changes nothing.
  stash(error);
  leaveGroup();
}

void MXKGradekitUpdateDescendantsForContextOperation::leaveGroup() {
  // The counter is unsigned: one leave too many would wrap it to a huge number instead of reaching
  // zero.
  PF_ASSERT(outstanding_ > 0, "%@ left its group more often than it entered", className());
  if (--outstanding_ > 0) return;
  PFDispatchMain([self = sharedAs<MXKGradekitUpdateDescendantsForContextOperation>()] {
    self->updatingDescendantsDidFinish();
  });
}

void MXKGradekitUpdateDescendantsForContextOperation::updatingDescendantsDidFinish() {
  if (!isExecuting()) return;
  if (stashedError_) return endOperationWithError(stashedError_);
  endOperationWithResultObject(nullptr);
}

void MXKGradekitUpdateDescendantsForContextOperation::didCancel() {
  // Ends on the main thread, where the fetch and connect replies are handled too, so the
  // isExecuting checks do not race with them.
  PFDispatchMain([self = sharedAs<MXKGradekitUpdateDescendantsForContextOperation>()] {
    if (self->isExecuting()) self->endOperationWithError(mxk_gradekitCancelledError());
  });
}

void MXKGradekitUpdateDescendantsForContextOperation::operationWillFinish() {
  // The block takes its own copy of the list, so the disconnects do not depend on this operation
  // staying alive.
  auto services = servicesToPoke_;
  if (services.empty()) return;
  mxk_onMainThread([services] {
    for (const auto& service : services) service->disconnect();
  });
}
