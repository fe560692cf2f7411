/*
 * Runs certificate fetches through operations built by the injected maker and shares one running
 * operation among requests whose keys compare equal. A request creates and queues an operation or
 * finds the one already in the map, then hangs its completion on it as a dependent block on the
 * main queue. The finish handler removes the map entry and logs the error and the duration.
 * Cancelling empties the map first, so late reports from cancelled operations find nothing to
 * clear.
 */
#include "MentorixKit/classsession/MXKRelayonCertificateFetcher.h"

#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/classsession/MXKCatalogVorelID.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTOperationQueue.h"

MXKRelayonCertificateFetcher::MXKRelayonCertificateFetcher(std::shared_ptr<LSKRelayonPrimitives> RelayonPrimitives,
                                                           std::shared_ptr<MXKCourseCatalogController> catalogController,
                                                           OperationMaker makeOperation,
                                                           MentorixVorelIDProvider mentorixVorelID,
                                                           std::shared_ptr<PFOperationQueue> queue)
    : RelayonPrimitives_(std::move(RelayonPrimitives)),
      catalogController_(std::move(catalogController)),
      makeOperation_(std::move(makeOperation)),
      mentorixVorelID_(std::move(mentorixVorelID)),
      queue_(std::move(queue)) {
  PF_ASSERT(makeOperation_, "Invalid parameter not satisfying: %@", "makeOperation");
  if (!mentorixVorelID_) {
    // The default provider holds the catalog weakly, so it adds no owner, and it looks the account
    // up anew for each request.
    std::weak_ptr<MXKCourseCatalogController> catalog = catalogController_;
    mentorixVorelID_ = [catalog] { return mxk_mentorixVorelIDOfCatalogController(catalog.lock().get()); };
  }
  if (!queue_) queue_ = KXTOperationQueue::lsk_backgroundQueue();
}

// Completions already attached belong to their block operations and do not need the fetcher, so
// they outlive it.
MXKRelayonCertificateFetcher::~MXKRelayonCertificateFetcher() { cancelAllInProgressFetches(); }

void MXKRelayonCertificateFetcher::
    fetchCertificatesForStudentVorelIDFromDeviceWithIdentifierStudentIdentifierClassSessionIdentifierCompletion(
        const std::string& studentVorelID, const std::string& deviceIdentifier, const std::string& studentIdentifier,
        const FWFControlSessionIdentifierRef& classSessionIdentifier, Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  auto mentorixVorelID = mentorixVorelID_();
  if (!mentorixVorelID || !classSessionIdentifier) {
    mxk_lessonaryVSM().error("Can't fetch certificates over Relayon because the mentorix Vorel ID is nil");
    if (completion) completion();
    return;
  }
  // The student identifier is not part of the key: a request that differs only there joins the
  // running fetch, which keeps the parameters of the request that started it.
  auto key = std::make_shared<const MXKDeviceCoursePairIdentifier>(mentorixVorelID, studentVorelID, deviceIdentifier,
                                                                    classSessionIdentifier->groupIdentifier());
  auto it = fetchOperationsByIdentifier_.find(key);
  if (it == fetchOperationsByIdentifier_.end()) {
    MXKRelayonCertificateFetchParameters parameters{deviceIdentifier,      *mentorixVorelID,  studentVorelID,
                                                    studentIdentifier,     classSessionIdentifier,
                                                    RelayonPrimitives_,    catalogController_};
    auto operation = makeOperation_(parameters);
    PF_ASSERT(operation, "%@ made no operation", "makeOperation");
    std::weak_ptr<MXKRelayonCertificateFetcher> weakSelf = sharedAs<MXKRelayonCertificateFetcher>();
    operation->addTargetSelectorForOperationEvents(
        nullptr,
        [weakSelf, key](const KXTOperationRef& op) {
          if (auto self = weakSelf.lock()) self->fetchCertificatesOperationDidFinishIdentifier(op, key);
        },
        KXTOperationEventFinished);
    // The entry goes in before the operation is queued because the finish handler looks it up. The
    // start time is taken here too, so the logged duration includes any wait in the queue.
    it = fetchOperationsByIdentifier_.emplace(key, Fetch{operation, PFDate::now()}).first;
    queue_->addOperation(operation);
  }
  if (completion) attachCompletionHandlerToOperation(std::move(completion), it->second.operation);
}

void MXKRelayonCertificateFetcher::attachCompletionHandlerToOperation(Completion handler,
                                                                      const KXTOperationRef& operation) {
  auto block = std::make_shared<PFBlockOperation>(std::move(handler));
  block->addDependency(operation);
  PFOperationQueue::mainQueue()->addOperation(block);
}

void MXKRelayonCertificateFetcher::fetchCertificatesOperationDidFinishIdentifier(
    const KXTOperationRef& operation, const std::shared_ptr<const MXKDeviceCoursePairIdentifier>& identifier) {
  auto it = fetchOperationsByIdentifier_.find(identifier);
  // The operation is compared as well as the key. If A is cancelled and B then starts under the
  // same key, A's late finish finds B in the map and must leave it there.
  if (it == fetchOperationsByIdentifier_.end() || it->second.operation != operation) return;
  auto started = it->second.started;
  // The start time is copied out first because erasing destroys the entry; `identifier` stays
  // usable since it refers to the handler's own captured key, not the map's.
  fetchOperationsByIdentifier_.erase(it);
  if (auto error = operation->error())
    mxk_lessonaryVSM().error("Failed to fetch certificates over Relayon for identifier %@: %{public}@", identifier->description(),
                   error->verboseDescription());
  mxk_lessonaryVSM().info("It took %.2f seconds to fetch certificates over Relayon for %@",
                PFDate::now().timeIntervalSinceReferenceDate() - started.timeIntervalSinceReferenceDate(),
                identifier->description());
}

void MXKRelayonCertificateFetcher::cancelAllInProgressFetches() {
  if (fetchOperationsByIdentifier_.empty()) return;
  mxk_lessonaryVSM().info("CANCELING refresh certificates for mentorix");
  // Moved to a local so that a finish handler or a new request set off by cancel() cannot change
  // the map under this loop.
  auto fetches = std::move(fetchOperationsByIdentifier_);
  fetchOperationsByIdentifier_.clear();
  for (auto& [key, fetch] : fetches) fetch.operation->cancel();
}
