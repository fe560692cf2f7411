/*
 * Fetches store records in two layers. The inner operation sends one request, parses the answer
 * into a result per identifier, then runs an icon operation over the parsed records before it
 * ends. The outer one splits a long identifier list over several inner operations and merges their
 * results once all have finished. Steps run on the main thread and check for cancellation first,
 * so an operation cancelled between two steps is ended by the next one.
 */
#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMSoftmartLookupOperations.h"

#include <set>

#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMSoftmartIconOperations.h"
#include "LessonaryViewModelKit/catalog_inbox/support/LVMCatalogOperationSteps.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMOperationQueueAdditions.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"


// --- one request

LVMFetchSoftmartRecordsOperation::LVMFetchSoftmartRecordsOperation(LVMSoftmartLookupParameters parameters)
    : parameters_(std::move(parameters)) {}

void LVMFetchSoftmartRecordsOperation::main() { lvm_postStepToMain(*this, &LVMFetchSoftmartRecordsOperation::run); }

void LVMFetchSoftmartRecordsOperation::run() {
  if (isCanceled()) return endOperationWithError(lvm_catalogCancelledError());
  // With nothing to ask for, the operation succeeds with an empty map and no request is sent.
  if (parameters_.storeIdentifiers().empty()) {
    return endOperationWithResultObject(std::make_shared<LVMSoftmartResultsObject>(LVMSoftmartResults{}));
  }
  const PFURL url = LVMSoftmartURLBuilder::URLForParameters(parameters_);
  lvm_lessonaryGeneral().debug("Fetching %lu Softmart records from URL %@", parameters_.storeIdentifiers().size(),
                               url.absoluteString());
  auto weakSelf = weakAs<LVMFetchSoftmartRecordsOperation>();
  lookupTask_ = parameters_.URLSession()->dataTaskWithURL(url, [weakSelf](PFResult<PFHTTPResponse> result) {
    if (auto self = weakSelf.lock()) self->lookupTaskDidFinish(std::move(result));
  });
}

void LVMFetchSoftmartRecordsOperation::lookupTaskDidFinish(PFResult<PFHTTPResponse> result) {
  PF_ASSERT_MAIN_THREAD();
  // Clearing the task marks the request phase as over. didCancel relies on this: with no task left
  // it does not end the operation, and leaves that to the later steps.
  lookupTask_.reset();
  if (isCanceled()) return endOperationWithError(lvm_catalogCancelledError());
  if (auto failure = lvm_softmartErrorForResponse(result)) return endOperationWithError(failure);
  PFErrorRef error;
  auto results = lvm_softmartResultsFromResponseBody(result->body, parameters_.storeIdentifiers(), &error);
  // A body that cannot be read as a whole fails the operation. Trouble with a single identifier
  // does not come this way; it sits in the map as that identifier's error.
  if (!results) return endOperationWithError(error);
  // Kept in a member because the icons are still to come. The map and the icon operation share the
  // same record objects, so icons set later show up in these results.
  results_ = std::move(*results);
  populateIcons();
}

void LVMFetchSoftmartRecordsOperation::populateIcons() {
  std::vector<LVMConcreteSoftmartRecordRef> records;
  for (const auto& [identifier, result] : results_) {
    // Results that carry an error hold no record, fail the cast and are left out of the icon work.
    // They stay in results_ and are returned all the same.
    if (auto record = std::dynamic_pointer_cast<LVMConcreteSoftmartRecord>(result->object())) records.push_back(record);
  }
  populateIconsOperation_ = std::make_shared<LVMPopulateSoftmartRecordIconsOperation>(std::move(records),
                                                                                      parameters_.URLSession());
  // The finish step is attached before the operation is queued, so a very quick finish cannot be
  // missed.
  lvm_whenOperationFinished(*populateIconsOperation_, *this, &LVMFetchSoftmartRecordsOperation::populateIconsOperationDidFinish);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(populateIconsOperation_);
}

void LVMFetchSoftmartRecordsOperation::populateIconsOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  if (isCanceled()) return endOperationWithError(lvm_catalogCancelledError());
  // Icon trouble is only logged. The records were read successfully, so they are returned even
  // without icons.
  if (auto error = operation->error()) {
    lvm_lessonaryGeneral().error("Populate Softmart icons operation failed: %{public}@", error->verboseDescription());
  }
  endOperationWithResultObject(std::make_shared<LVMSoftmartResultsObject>(results_));
}

// Handles the two phases differently. During the request the task is stopped and the operation
// ends here. During the icon phase only the icon operation is cancelled; its finish leads to
// populateIconsOperationDidFinish, which sees isCanceled() and ends this one. The phases do not
// overlap, because lookupTask_ is cleared before the icon operation is created.
void LVMFetchSoftmartRecordsOperation::didCancel() {
  auto weakSelf = weakAs<LVMFetchSoftmartRecordsOperation>();
  PFDispatchMain([weakSelf] {
    auto self = weakSelf.lock();
    if (!self) return;
    if (auto task = std::move(self->lookupTask_)) {
      // A cancelled task never answers; its end is the operation's end.
      task->cancel();
      self->endOperationWithError(lvm_catalogCancelledError());
    }
    if (self->populateIconsOperation_) self->populateIconsOperation_->cancel();
  });
}

// --- the batch

LVMBatchFetchSoftmartRecordsOperation::LVMBatchFetchSoftmartRecordsOperation(LVMSoftmartLookupParameters parameters,
                                                                             std::size_t batchSize)
    : parameters_(std::move(parameters)), batchSize_(batchSize) {}

void LVMBatchFetchSoftmartRecordsOperation::main() { lvm_postStepToMain(*this, &LVMBatchFetchSoftmartRecordsOperation::run); }

void LVMBatchFetchSoftmartRecordsOperation::run() {
  if (isCanceled()) return endOperationWithError(lvm_catalogCancelledError());
  // A size of zero would never advance `start` in the loop below, which would then run forever.
  if (batchSize_ == 0) return endOperationWithError(MXKInvalidParameter("batchSize"));
  const auto& identifiers = parameters_.storeIdentifiers();
  // The last chunk may be short. Five identifiers with a batch size of 2 give the ranges [0, 2),
  // [2, 4) and [4, 5), so three requests. An empty list gives no suboperations.
  for (std::size_t start = 0; start < identifiers.size(); start += batchSize_) {
    const std::size_t end = std::min(identifiers.size(), start + batchSize_);
    // Going through a set drops an identifier repeated within the chunk, so it is asked for once.
    // The same identifier can still fall into two neighbouring chunks.
    const std::set<std::string> chunk(identifiers.begin() + static_cast<std::ptrdiff_t>(start),
                                      identifiers.begin() + static_cast<std::ptrdiff_t>(end));
    suboperations_.push_back(std::make_shared<LVMFetchSoftmartRecordsOperation>(LVMSoftmartLookupParameters(
        chunk, parameters_.countryCode(), parameters_.URLSession(), parameters_.lookupEndpoint())));
  }
  // The waiting helper takes base-class pointers, while suboperations_ keeps the concrete type
  // that collectResults needs for parameters().
  std::vector<std::shared_ptr<PFOperation>> operations(suboperations_.begin(), suboperations_.end());
  for (const auto& operation : operations) KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  auto weakSelf = weakAs<LVMBatchFetchSoftmartRecordsOperation>();
  lvm_waitForOperationsToFinishAndPerformBlock(PFOperationQueue::mainQueue(), operations, [weakSelf] {
    if (auto self = weakSelf.lock()) self->collectResults();
  });
}

// Walks the chunks in the order they were cut, not the order they finished, so the merge does not
// depend on network timing. If an identifier is in two chunks, the later chunk's entry replaces
// the earlier one.
void LVMBatchFetchSoftmartRecordsOperation::collectResults() {
  if (isCanceled()) return endOperationWithError(lvm_catalogCancelledError());
  LVMSoftmartResults merged;
  for (const auto& operation : suboperations_) {
    if (auto error = operation->error()) {
      // The chunk's own parameters tell which identifiers it stood for. If the chunk [4, 5) of
      // five fails, only the fifth identifier gets the error and the other four keep their
      // results.
      for (const auto& identifier : operation->parameters().storeIdentifiers()) {
        merged[identifier] = MXKResult::resultWithError(error);
      }
      continue;
    }
    if (auto results = std::dynamic_pointer_cast<LVMSoftmartResultsObject>(operation->resultObject())) {
      for (const auto& [identifier, result] : results->results()) merged[identifier] = result;
    }
  }
  endOperationWithResultObject(std::make_shared<LVMSoftmartResultsObject>(std::move(merged)));
}

// Cancels the chunks but does not end the batch. Once they have all finished, the wait block calls
// collectResults, which sees isCanceled() and discards what was gathered. Before run() there are
// no chunks, and run() ends the batch.
void LVMBatchFetchSoftmartRecordsOperation::didCancel() {
  auto weakSelf = weakAs<LVMBatchFetchSoftmartRecordsOperation>();
  PFDispatchMain([weakSelf] {
    if (auto self = weakSelf.lock()) {
      for (const auto& operation : self->suboperations_) operation->cancel();
    }
  });
}
