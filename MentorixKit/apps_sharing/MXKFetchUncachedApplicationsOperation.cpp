/*
 * Splits the wanted identifiers into chunks, runs one remote request per chunk and keeps the
 * unfinished ones in remainingSuboperations_. Each finished chunk is struck off that set and its
 * outcome goes to the handler at once, as records, failures or both. The operation ends when the
 * set is empty, so the set must hold every chunk before the first one can finish. A chunk's error
 * reaches the handler only and does not stop the other chunks.
 */
#include "MentorixKit/apps_sharing/MXKFetchUncachedApplicationsOperation.h"

#include "MentorixKit/core/collections/MXKArrayAdditions.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsRequest.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsResultObject.h"

MXKFetchUncachedApplicationsOperation::MXKFetchUncachedApplicationsOperation(
    std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy, MXKApplicationSourceRef source,
    std::vector<std::string> bundleIdentifiers, std::uint64_t platform,
    std::shared_ptr<MXKApplicationStreamHandler> applicationHandler, std::size_t chunkSize,
    std::shared_ptr<KXTOperationQueue> fetchQueue)
    : daemonProxy_(std::move(daemonProxy)),
      source_(std::move(source)),
      bundleIdentifiers_(std::move(bundleIdentifiers)),
      platform_(platform),
      applicationHandler_(std::move(applicationHandler)),
      chunkSize_(chunkSize),
      fetchQueue_(std::move(fetchQueue)) {
  PF_ASSERT(chunkSize_ > 0, "Chunk size must be a positive integer");
}

void MXKFetchUncachedApplicationsOperation::main() {
  kxt_performBlockOnMainRunLoop([self = sharedAs<MXKFetchUncachedApplicationsOperation>()] { self->run(); });
}

void MXKFetchUncachedApplicationsOperation::run() {
  PF_ASSERT_MAIN_THREAD();
  if (isCanceled()) return endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> suboperations;
  for (auto& chunk : mxk_arrayBySplittingIntoChunksWithSize(bundleIdentifiers_, chunkSize_)) {
    auto fetch = std::make_shared<LSKFetchApplicationsRequest>();
    fetch->setBundleIdentifiers(std::move(chunk));
    auto request = std::make_shared<MXKRemoteDeviceRequest>();
    request->setDeviceIdentifier(source_->deviceIdentifier());
    request->setRemoteRequest(fetch);
    suboperations.push_back(daemonProxy_->operationForRequest(request));
  }
  // With no identifiers to fetch, no finish event would ever come to end the operation, so it ends
  // here.
  if (suboperations.empty()) return endOperationWithResultObject(nullptr);
  std::weak_ptr<MXKFetchUncachedApplicationsOperation> weak = sharedAs<MXKFetchUncachedApplicationsOperation>();
  for (const auto& suboperation : suboperations) {
    suboperation->addTargetSelectorForOperationEvents(
        shared_from_this(),
        [weak](const std::shared_ptr<KXTOperation>& operation) {
          if (auto self = weak.lock()) self->suboperationDidFinish(operation);
        },
        KXTOperationEventFinished);
    remainingSuboperations_.insert(suboperation);
  }
  // Queued in a second loop, once all the chunks are in the set. If the first were queued while
  // the others were still being added, its quick finish could find the set empty and end the
  // operation early.
  for (const auto& suboperation : suboperations) fetchQueue_->addOperation(suboperation);
}

void MXKFetchUncachedApplicationsOperation::suboperationDidFinish(const std::shared_ptr<KXTOperation>& suboperation) {
  if (auto remote = std::dynamic_pointer_cast<KXTRemoteTaskOperation>(suboperation)) processFinishedSuboperation(remote);
  finishIfNeeded();
}

// Recovers which apps a chunk asked for by unwrapping its own request, so no separate table of
// chunks is needed. A request of another shape gives an empty list.
std::vector<MXKApplicationDescriptorRef> MXKFetchUncachedApplicationsOperation::descriptorsForOperation(
    const KXTRemoteTaskOperation& operation) const {
  std::vector<MXKApplicationDescriptorRef> descriptors;
  auto request = std::dynamic_pointer_cast<MXKRemoteDeviceRequest>(operation.request());
  auto fetch = request ? std::dynamic_pointer_cast<LSKFetchApplicationsRequest>(request->remoteRequest()) : nullptr;
  if (!fetch || !fetch->bundleIdentifiers()) return descriptors;
  for (const auto& bundleIdentifier : *fetch->bundleIdentifiers())
    descriptors.push_back(MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(bundleIdentifier, platform_));
  return descriptors;
}

void MXKFetchUncachedApplicationsOperation::processFinishedSuboperation(
    const std::shared_ptr<KXTRemoteTaskOperation>& suboperation) {
  // Erasing first makes each chunk count once: a second finish event for it finds nothing to erase
  // and reports nothing. It also comes before the handler check, so that the set empties even when
  // there is no handler.
  if (!remainingSuboperations_.erase(suboperation)) return;
  // The local copy keeps the handler alive through the calls below, even if the operation ends
  // meanwhile and operationWillFinish drops the member.
  auto handler = applicationHandler_;
  if (!handler) return;
  const auto descriptors = descriptorsForOperation(*suboperation);
  if (auto error = suboperation->error()) {
    for (const auto& descriptor : descriptors) handler->failedToReceiveApplicationWithDescriptorError(descriptor, error);
    return;
  }
  // Starts as everything asked for, and each accepted record takes its descriptor out. If a, b and
  // c were asked for and records for a and c come back, b stays and is reported as failed, then a
  // and c are delivered together. A result that is absent or of another class leaves all three
  // missing. A second record for the same app finds its descriptor gone and is skipped.
  MXKApplicationDescriptorSet missing(descriptors.begin(), descriptors.end());
  std::vector<MXKApplicationRef> applications;
  auto result = std::dynamic_pointer_cast<LSKFetchApplicationsResultObject>(suboperation->resultObject());
  if (result && result->applicationsByIdentifier()) {
    for (const auto& [key, record] : *result->applicationsByIdentifier()) {
      if (!record) continue;
      auto descriptor =
          MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(record->bundleIdentifier().value_or(""), platform_);
      // A device answers for what it was asked, nothing else: a record of
      // another app would otherwise overwrite that app's entry unasked.
      if (!missing.erase(descriptor)) continue;
      auto application = MXKApplication::initWithLSKApplication(*record, platform_, source_->locale());
      application->populateSizedIcons();
      applications.push_back(std::move(application));
    }
  }
  for (const auto& descriptor : descriptors) {
    if (!missing.contains(descriptor)) continue;
    handler->failedToReceiveApplicationWithDescriptorError(
        descriptor, MXKErrorWithCodeAndUserInfo(MXKErrorCodeNoDataForItem,
                                                PFValue::Dictionary{{MXKIdentifierErrorKey, descriptor->bundleIdentifier()}}));
  }
  // The handler is not called with an empty list; a chunk that brought no usable record shows only
  // as failures.
  if (!applications.empty()) handler->receiveApplications(applications);
}

void MXKFetchUncachedApplicationsOperation::finishIfNeeded() {
  // Runs after each chunk, but only the last one gets past this check. Failed chunks still lead to
  // a normal end with a nil result, because their errors have already gone to the handler.
  if (!remainingSuboperations_.empty()) return;
  if (isCanceled()) return endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  endOperationWithResultObject(nullptr);
}

// Does not end the operation itself: the cancelled chunks report their finish, and the last of
// them ends it in finishIfNeeded. If run has not started yet, the set is empty and the check in
// run ends it.
void MXKFetchUncachedApplicationsOperation::didCancel() {
  PFRunLoop::main().performBlock([self = sharedAs<MXKFetchUncachedApplicationsOperation>()] {
    // Loops over a copy, because a chunk that finishes during cancel is erased from the member
    // set, which would invalidate the loop's iterator.
    const auto remaining = self->remainingSuboperations_;
    for (const auto& suboperation : remaining) suboperation->cancel();
  });
}

void MXKFetchUncachedApplicationsOperation::operationWillFinish() { applicationHandler_.reset(); }
