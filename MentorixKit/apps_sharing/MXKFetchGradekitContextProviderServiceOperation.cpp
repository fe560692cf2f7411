/*
 * Searches for context provider services with a finder that reports back to this operation as its
 * delegate. In one-shot mode the first report or the timeout ends the operation, whichever comes
 * first; in watching mode each report only updates the observable list, and the search goes on
 * until a cancel. Starting, reporting, timing out and stopping all take place on the main run
 * loop, and the executing check makes whatever comes after the end do nothing.
 */
#include "MentorixKit/apps_sharing/MXKFetchGradekitContextProviderServiceOperation.h"

#include "MentorixKit/apps_sharing/MXKGradekitOperationSupport.h"
#include "MentorixKit/apps_sharing/MXKGradekitPayloads.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFRunLoop.h"

void MXKFetchGradekitContextProviderServiceOperation::main() {
  kxt_performBlockOnMainRunLoop([self = sharedAs<MXKFetchGradekitContextProviderServiceOperation>()] { self->run(); });
}

void MXKFetchGradekitContextProviderServiceOperation::run() {
  if (!isExecuting()) return;
  if (isCanceled()) return endOperationWithError(mxk_gradekitCancelledError());
  // Kept in a field so that operationWillFinish can stop the search however the operation ends.
  serviceFinder_ = std::make_shared<GKTContextProviderServiceFinder>(sharedAs<MXKFetchGradekitContextProviderServiceOperation>());
  serviceFinder_->start();
  mxk_lessonaryOperation().debug("%{public}@: Did start %{public}@", description(), serviceFinder_->className());
  // A watcher has no time limit, so the timeout below is for the one-shot search only.
  if (watching_) return;
  std::weak_ptr<MXKFetchGradekitContextProviderServiceOperation> weak = sharedAs<MXKFetchGradekitContextProviderServiceOperation>();
  // The timer holds the operation weakly and is not cancelled. If a report has already ended the
  // operation, the timer still fires but stops at the executing check.
  PFRunLoop::main().performBlockAfterDelay(kNoServicesTimeout, [weak] {
    auto self = weak.lock();
    if (!self) return;
    mxk_lessonaryOperation().debug("%{public}@: Hit no-services-found timeout", self->description());
    if (!self->isExecuting()) return;
    if (self->isCanceled()) return self->endOperationWithError(mxk_gradekitCancelledError());
    // Silence counts as a successful search that found nothing, so the result is an empty list and
    // not an error.
    self->endOperationWithResultObject(
        std::make_shared<MXKGradekitContextProviderServiceList>(std::vector<GKTContextProviderServiceRef>{}));
  });
}

void MXKFetchGradekitContextProviderServiceOperation::serviceFinderDidUpdateServices(
    const std::shared_ptr<GKTContextProviderServiceFinder>& finder) {
  // The list is read here, when the finder reports, and travels with the block, so the block works
  // on the services of this very report.
  auto services = finder->availableServices();
  kxt_performBlockOnMainRunLoop([self = sharedAs<MXKFetchGradekitContextProviderServiceOperation>(), finder,
                                 services = std::move(services)]() mutable {
    mxk_lessonaryOperation().debug("%{public}@: %{public}@ did update with services", self->description(),
                                   finder->className());
    if (!self->isExecuting()) return;
    if (self->isCanceled()) return self->endOperationWithError(mxk_gradekitCancelledError());
    // The list is passed without a move because the one-shot path below still needs it for the
    // result.
    self->setValueAnnouncing("availableServices", self->availableServices_, services);
    if (!self->watching_)
      self->endOperationWithResultObject(std::make_shared<MXKGradekitContextProviderServiceList>(std::move(services)));
  });
}

void MXKFetchGradekitContextProviderServiceOperation::didCancel() {
  kxt_performBlockOnMainRunLoop([self = sharedAs<MXKFetchGradekitContextProviderServiceOperation>()] {
    if (self->isExecuting()) self->endOperationWithError(mxk_gradekitCancelledError());
  });
}

// The block captures the finder and not the operation, which is about to finish. There is no
// finder if the operation was cancelled before the search began.
void MXKFetchGradekitContextProviderServiceOperation::operationWillFinish() {
  auto finder = serviceFinder_;
  if (finder) kxt_performBlockOnMainRunLoop([finder] { finder->stop(); });
}

PFValue MXKFetchGradekitContextProviderServiceOperation::valueForKey(std::string_view key) const {
  if (key != "availableServices") return PFObservable::valueForKey(key);
  PFValue::Array services;
  for (const auto& service : availableServices_) services.emplace_back(service);
  return PFValue(std::move(services));
}
