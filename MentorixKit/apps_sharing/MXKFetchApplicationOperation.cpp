/*
 * Fetches app records from a device through the installed-application cache, one app or many at a
 * time. The single fetch runs on the main run loop, asks the cache for its one descriptor, and
 * turns the answer into either a record or an error. The multiple fetch starts one single fetch
 * per descriptor on the background queue and adds a closing block that depends on all of them.
 * That block collects the records that came, so a failed app is logged and left out and does not
 * end the whole fetch with an error.
 */
#include "MentorixKit/apps_sharing/MXKFetchApplicationOperation.h"

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/lessonarykit/LSKError.h"

MXKFetchApplicationOperation::MXKFetchApplicationOperation(MXKApplicationDescriptorRef descriptor,
                                                           std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy,
                                                           MXKApplicationSourceRef source,
                                                           std::shared_ptr<MXKInstalledApplicationCache> cache)
    : descriptor_(std::move(descriptor)),
      daemonProxy_(std::move(daemonProxy)),
      source_(std::move(source)),
      cache_(std::move(cache)) {}

// Returns null when the fetch succeeded. The cache's own error comes first, even if a record came
// with it; with neither error nor record the answer is a missing-item error, so an empty reply
// never passes as success.
PFErrorRef MXKFetchApplicationOperation::errorForApplicationDescriptorError(const MXKApplicationRef& application,
                                                                           const MXKApplicationDescriptorRef& descriptor,
                                                                           const PFErrorRef& error) {
  if (error) return error;
  if (application) return nullptr;
  // The literal text fills in when there is no descriptor, so the error's item name is a string in
  // both cases.
  return LSKErrorWithCodeAndUserInfo(
      LSKErrorMissingItem,
      {{kLSKItemNameErrorKey, PFValue(descriptor ? descriptor->stringValue() : std::string("descriptor.stringValue"))}});
}

// The block holds the operation weakly until it runs, and does nothing if the operation is gone by
// then. From there the completion holds it strongly, which keeps the descriptor and the operation
// alive until the cache answers.
void MXKFetchApplicationOperation::main() {
  std::weak_ptr<MXKFetchApplicationOperation> weak = sharedAs<MXKFetchApplicationOperation>();
  kxt_performBlockOnMainRunLoop([weak] {
    auto self = weak.lock();
    if (!self) return;
    auto cache = self->cache_ ? self->cache_ : MXKInstalledApplicationCache::sharedCache();
    cache->fetchAppsWithDescriptors(
        {self->descriptor_}, self->daemonProxy_, self->source_,
        [self](const std::vector<MXKApplicationRef>& applications, const PFErrorRef& error) {
          // Only one descriptor was asked for, so the first record is the answer. An empty list
          // becomes null, which the check below turns into the missing-item error.
          MXKApplicationRef application = applications.empty() ? nullptr : applications.front();
          if (auto failure = errorForApplicationDescriptorError(application, self->descriptor_, error))
            return self->endOperationWithError(failure);
          self->endOperationWithResultObject(application);
        });
  });
}

MXKFetchApplicationsOperation::MXKFetchApplicationsOperation(std::vector<MXKApplicationDescriptorRef> descriptors,
                                                             std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy,
                                                             MXKApplicationSourceRef source,
                                                             std::shared_ptr<MXKInstalledApplicationCache> cache)
    : descriptors_(std::move(descriptors)),
      daemonProxy_(std::move(daemonProxy)),
      source_(std::move(source)),
      cache_(std::move(cache)) {}

// A null object, or one of another class, gives an empty list, so a caller cannot tell it apart
// from a fetch that found no app.
std::vector<MXKApplicationRef> MXKFetchApplicationsOperation::applicationsOfResultObject(
    const std::shared_ptr<PFObject>& resultObject) {
  auto list = std::dynamic_pointer_cast<MXKApplicationList>(resultObject);
  return list ? list->applications() : std::vector<MXKApplicationRef>{};
}

// Descriptors are not deduplicated: one listed twice gets two suboperations and can appear twice
// in the result. With no descriptors the closing block has nothing to wait for and ends the
// operation with an empty list.
void MXKFetchApplicationsOperation::main() {
  std::vector<std::shared_ptr<MXKFetchApplicationOperation>> suboperations;
  auto self = sharedAs<MXKFetchApplicationsOperation>();
  std::weak_ptr<MXKFetchApplicationsOperation> weak = self;
  for (std::size_t i = 0; i < descriptors_.size(); ++i) {
    auto suboperation = std::make_shared<MXKFetchApplicationOperation>(descriptors_[i], daemonProxy_, source_, cache_);
    // The event hands over only the suboperation, so the handler carries its own copy of the
    // descriptor for the log line. It holds this operation weakly; the closing block is what keeps
    // it alive.
    suboperation->addTargetSelectorForOperationEvents(
        self,
        [weak, descriptor = descriptors_[i]](const std::shared_ptr<KXTOperation>& operation) {
          if (auto strong = weak.lock()) strong->fetchApplicationOperationDidFailDescriptor(operation, descriptor);
        },
        KXTOperationEventFailed);
    suboperations.push_back(std::move(suboperation));
  }
  // Walks the suboperations in descriptor order, whatever order they ended in. For descriptors A,
  // B and C where B brought no record, the cast for B gives null and the list is A, C.
  auto finish = std::make_shared<PFBlockOperation>([self, suboperations] {
    std::vector<MXKApplicationRef> applications;
    for (const auto& suboperation : suboperations)
      if (auto application = std::dynamic_pointer_cast<MXKApplication>(suboperation->resultObject()))
        applications.push_back(std::move(application));
    self->endOperationWithResultObject(std::make_shared<MXKApplicationList>(std::move(applications)));
  });
  // The dependencies must be in place before anything is queued; otherwise the block could run
  // early and read results that are not there yet.
  for (const auto& suboperation : suboperations) finish->addDependency(suboperation);
  for (const auto& suboperation : suboperations) KXTOperationQueue::lsk_backgroundQueue()->addOperation(suboperation);
  PFOperationQueue::mainQueue()->addOperation(finish);
}

// Only logs. The closing block leaves out the failed app by itself, because that suboperation has
// no record to give.
void MXKFetchApplicationsOperation::fetchApplicationOperationDidFailDescriptor(
    const std::shared_ptr<KXTOperation>& operation, const MXKApplicationDescriptorRef& descriptor) const {
  mxk_lessonaryGeneral().error("Failed to fetch %{public}@ from device: %{public}@, error: %{public}@",
                               descriptor->stringValue(), source_->deviceIdentifier(),
                               PFVerboseDescription(operation->error()));
}
