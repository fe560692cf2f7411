/*
 * Builds the list of apps that have context trees, using two nested operations. The outer one
 * fetches the trees, keeps the usable root nodes and hands them to the inner one, which finds an
 * application record for each node. The inner one tries the process-wide cache, then the local
 * daemon, then the store web service, and each stage asks only for nodes still without a record.
 * Every step checks for cancellation before it goes on. Nodes that no stage resolves are left out
 * of the inner result, and the outer operation gives them a plain default record.
 */
#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitApplicationFetch.h"

#include <set>

#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMSoftmartLookupResponse.h"
#include "LessonaryViewModelKit/catalog_inbox/support/LVMCatalogOperationSteps.h"
#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMSoftmartRecord.h"
#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMWebServiceBackedSoftmartRecordProvider.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKFetchGradekitApplicationContextTreesOperation.h"
#include "MentorixKit/apps_sharing/MXKGradekitContextNode.h"
#include "MentorixKit/apps_sharing/MXKGradekitPayloads.h"
#include "MentorixKit/core/values/MXKDevicePlatform.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "MentorixKit/protocol/MXKStudentDaemonProxy.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "platform/foundation/PFLocale.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsRequest.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsResultObject.h"
#include "platform/lessonarykit/values/LSKApplication.h"

namespace {

// The process-wide record cache, by node string value (main thread only).
std::map<std::string, std::shared_ptr<MXKApplication>>& cachedApplicationsByNodeStringValue() {
  // Keyed by string value and not by node, so an equal node from a later fetch finds the record.
  // Entries stay until clearCachedApplications() or until a newer record replaces them.
  static std::map<std::string, std::shared_ptr<MXKApplication>> cache;
  return cache;
}

}  // namespace

LVMGradekitApplicationSources& LVMGradekitApplicationSources::shared() {
  // Never destroyed: the app's objects reach it as they go at exit.
  static auto* sources = new LVMGradekitApplicationSources();
  return *sources;
}

// --- records for nodes

LVMFetchApplicationsForContextNodesOperation::LVMFetchApplicationsForContextNodesOperation(
    std::set<MXKGradekitContextNodeRef> nodes)
    : nodes_(std::move(nodes)) {
  // Later steps dereference the nodes without a check and rely on null being removed here.
  nodes_.erase(nullptr);
}

// Empties only the shared map. An operation already under way keeps the records it has found and
// writes them back in finish().
void LVMFetchApplicationsForContextNodesOperation::clearCachedApplications() { cachedApplicationsByNodeStringValue().clear(); }

// Only posts the first step and returns. The operation ends later, in finish() or at one of the
// cancellation checks.
void LVMFetchApplicationsForContextNodesOperation::main() {
  lvm_postStepToMain(*this, &LVMFetchApplicationsForContextNodesOperation::run);
}

// Returns a separate list, so callers can add to applicationsByNode_ while looping over it. As
// each stage calls it anew, earlier finds drop out: with three nodes and one cached, the local
// stage sees two.
std::vector<MXKGradekitContextNodeRef> LVMFetchApplicationsForContextNodesOperation::remainingNodes() const {
  std::vector<MXKGradekitContextNodeRef> remaining;
  for (const auto& node : nodes_) {
    if (!applicationsByNode_.contains(node)) remaining.push_back(node);
  }
  return remaining;
}

void LVMFetchApplicationsForContextNodesOperation::run() {
  if (isCanceled()) return endOperationWithError(lvm_catalogCancelledError());
  applicationsByNode_.clear();
  // An empty set ends at once with an empty map, without any request.
  if (nodes_.empty()) return finish();
  fetchApplicationsFromCache();
}

void LVMFetchApplicationsForContextNodesOperation::fetchApplicationsFromCache() {
  const auto& cache = cachedApplicationsByNodeStringValue();
  for (const auto& node : remainingNodes()) {
    if (auto found = cache.find(node->stringValue()); found != cache.end()) applicationsByNode_[node] = found->second;
  }
  if (fetchedAllApplications()) return finish();
  fetchApplicationsLocally();
}

// The set merges nodes that share an app identifier into one entry of the request. The reply is
// matched node by node, so each of them still gets a record. Nodes without a context or identifier
// are not asked for and remain for the next stage.
void LVMFetchApplicationsForContextNodesOperation::fetchApplicationsLocally() {
  std::set<std::string> bundleIdentifiers;
  for (const auto& node : remainingNodes()) {
    if (node->context() && !node->context()->appIdentifier().empty()) bundleIdentifiers.insert(node->context()->appIdentifier());
  }
  auto request = std::make_shared<LSKFetchApplicationsRequest>();
  request->setBundleIdentifiers(std::vector<std::string>(bundleIdentifiers.begin(), bundleIdentifiers.end()));
  const auto& sources = LVMGradekitApplicationSources::shared();
  // A daemon supplied through the shared sources takes precedence over the student daemon proxy.
  std::shared_ptr<LSKRequestPerformingProtocol> daemon =
      sources.localDaemon ? sources.localDaemon() : MXKStudentDaemonProxy::sharedProxy();
  localFetchOperation_ = daemon->operationForRequest(request);
  lvm_whenOperationFinished(*localFetchOperation_, *this, &LVMFetchApplicationsForContextNodesOperation::localFetchOperationDidFinish);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(localFetchOperation_);
}

void LVMFetchApplicationsForContextNodesOperation::localFetchOperationDidFinish(
    const std::shared_ptr<KXTOperation>& operation) {
  if (isCanceled()) return endOperationWithError(lvm_catalogCancelledError());
  auto result = std::dynamic_pointer_cast<LSKFetchApplicationsResultObject>(operation->resultObject());
  // A local failure is logged but does not end the operation, because the web service may still
  // resolve the nodes.
  if (operation->error() || !result) {
    lvm_lessonaryGeneral().error("Failed to locally fetch applications for context nodes: %{public}@",
                                 PFVerboseDescription(operation->error(), "no result"));
  } else if (result->applicationsByIdentifier()) {
    // Local records are given the current device's platform, while store records below carry their
    // own.
    const auto platform = static_cast<std::uint64_t>(MXK_LSKDevicePlatformFromLSKDevicePlatform(MXKCurrentPlatform()));
    const PFLocale locale = PFLocale::current();
    for (const auto& node : remainingNodes()) {
      if (!node->context()) continue;
      auto found = result->applicationsByIdentifier()->find(node->context()->appIdentifier());
      // A missing or null entry leaves the node unresolved, so it goes on to the web service.
      if (found == result->applicationsByIdentifier()->end() || !found->second) continue;
      auto application = MXKApplication::initWithLSKApplication(*found->second, platform, locale);
      application->populateSizedIcons();
      applicationsByNode_[node] = application;
    }
  }
  if (fetchedAllApplications()) return finish();
  fetchApplicationsFromWebService();
}

void LVMFetchApplicationsForContextNodesOperation::fetchApplicationsFromWebService() {
  std::set<std::string> storeIdentifiers;
  for (const auto& node : remainingNodes()) {
    if (node->context() && !node->context()->storeIdentifier().empty()) storeIdentifiers.insert(node->context()->storeIdentifier());
  }
  const auto& sources = LVMGradekitApplicationSources::shared();
  // Held in a member so that the provider outlives this method while its operation runs.
  softmartRecordProvider_ = sources.makeStoreProvider ? sources.makeStoreProvider()
                                                      : std::make_shared<LVMWebServiceBackedSoftmartRecordProvider>();
  webServiceFetchOperation_ = softmartRecordProvider_->operationToFetchRecordsForStoreIdentifiers(storeIdentifiers);
  lvm_whenOperationFinished(*webServiceFetchOperation_, *this,
               &LVMFetchApplicationsForContextNodesOperation::fetchSoftmartRecordsOperationDidFinish);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(webServiceFetchOperation_);
}

void LVMFetchApplicationsForContextNodesOperation::fetchSoftmartRecordsOperationDidFinish(
    const std::shared_ptr<KXTOperation>& operation) {
  if (isCanceled()) return endOperationWithError(lvm_catalogCancelledError());
  auto results = std::dynamic_pointer_cast<LVMSoftmartResultsObject>(operation->resultObject());
  if (operation->error() || !results) {
    lvm_lessonaryGeneral().error("Failed to fetch Softmart records: %{public}@",
                                 PFVerboseDescription(operation->error(), "no result"));
    // Ends with a result and not an error, so records found in the cache or locally still reach
    // the caller.
    return finish();
  }
  for (const auto& node : remainingNodes()) {
    if (!node->context() || node->context()->storeIdentifier().empty()) continue;
    const std::string identifier = node->context()->storeIdentifier();
    auto found = results->results().find(identifier);
    // From here on a problem costs only the node concerned. An identifier missing from the
    // results, an entry carrying an error or an object of another type skips that node, and the
    // loop goes on with the rest.
    if (found == results->results().end()) {
      lvm_lessonaryGeneral().error("Softmart did not return a result for store identifier %@", identifier);
      continue;
    }
    if (auto error = found->second->error()) {
      lvm_lessonaryGeneral().error("Softmart failed to return a result for store identifier %@: %{public}@", identifier,
                                   error->verboseDescription());
      continue;
    }
    auto record = std::dynamic_pointer_cast<LVMConcreteSoftmartRecord>(found->second->object());
    if (!record) continue;
    // The node's own title wins over the store's name. With title "Algebra" and record name
    // "Algebra Pro" the application is called "Algebra"; with an empty title it is called "Algebra
    // Pro".
    const std::string title = node->context()->title();
    auto application = MXKApplication::initWithIconBadgeIcon(
        record->bundleIdentifier(), title.empty() ? record->name() : title, record->version(),
        record->icon() ? record->icon()->CGImage() : nullptr, nullptr, record->platform(), PFLocale::current());
    application->populateSizedIcons();
    applicationsByNode_[node] = application;
  }
  finish();
}

// The one way to end with a result, whether complete or partial. Only resolved nodes enter the
// cache, so an unresolved node is looked up again by the next operation. Records that came from
// the cache are simply stored again.
void LVMFetchApplicationsForContextNodesOperation::finish() {
  auto& cache = cachedApplicationsByNodeStringValue();
  for (const auto& [node, application] : applicationsByNode_) cache[node->stringValue()] = application;
  endOperationWithResultObject(std::make_shared<LVMApplicationsByNodeObject>(applicationsByNode_));
}

// Does not end the operation itself: it cancels the fetches, and the next step to run sees
// isCanceled() and ends with the cancellation error. The work is posted to main, where the first
// step also runs, and the weak reference allows for the operation being gone by then. A fetch
// member is null if its stage was never reached.
void LVMFetchApplicationsForContextNodesOperation::didCancel() {
  auto weak = weakAs<LVMFetchApplicationsForContextNodesOperation>();
  PFDispatchMain([weak] {
    auto self = weak.lock();
    if (!self) return;
    if (self->localFetchOperation_) self->localFetchOperation_->cancel();
    if (self->webServiceFetchOperation_) self->webServiceFetchOperation_->cancel();
  });
}

// --- the apps with their contexts

void LVMFetchGradekitEnabledApplicationsOperation::main() {
  lvm_postStepToMain(*this, &LVMFetchGradekitEnabledApplicationsOperation::start);
}

void LVMFetchGradekitEnabledApplicationsOperation::start() {
  if (isCanceled()) return endOperationWithError(lvm_catalogCancelledError());
  auto request = std::make_shared<MXKFetchGradekitApplicationContextTreesRequest>();
  fetchApplicationContextTreesOperation_ = std::make_shared<MXKFetchGradekitApplicationContextTreesOperation>(request);
  lvm_whenOperationFinished(*fetchApplicationContextTreesOperation_, *this,
               &LVMFetchGradekitEnabledApplicationsOperation::fetchApplicationContextTreesOperationDidFinish);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(fetchApplicationContextTreesOperation_);
}

void LVMFetchGradekitEnabledApplicationsOperation::fetchApplicationContextTreesOperationDidFinish(
    const std::shared_ptr<KXTOperation>& operation) {
  if (isCanceled()) return endOperationWithError(lvm_catalogCancelledError());
  // Without the trees there is nothing to list, so this error ends the operation, unlike a failure
  // to find the applications.
  if (auto error = operation->error()) return endOperationWithError(error);
  auto result = std::dynamic_pointer_cast<MXKFetchGradekitApplicationContextTreesResultObject>(operation->resultObject());
  applicationRootNodes_.clear();
  if (result && result->applicationRootNodes()) {
    for (const auto& node : *result->applicationRootNodes()) {
      // Keeps roots that have a context and at least one child. Of a root with two children, one
      // with none and one without a context, only the first stays. If no root is left, the inner
      // operation finishes with an empty map and the final list is empty.
      if (node && node->context() && node->childNodes() && !node->childNodes()->empty()) applicationRootNodes_.push_back(node);
    }
  }
  // The set serves the lookup only. The vector keeps the order of the fetched trees for building
  // the list.
  fetchMXKApplicationsOperation_ = std::make_shared<LVMFetchApplicationsForContextNodesOperation>(
      std::set<MXKGradekitContextNodeRef>(applicationRootNodes_.begin(), applicationRootNodes_.end()));
  lvm_whenOperationFinished(*fetchMXKApplicationsOperation_, *this,
               &LVMFetchGradekitEnabledApplicationsOperation::fetchMXKApplicationsDidFinish);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(fetchMXKApplicationsOperation_);
}

void LVMFetchGradekitEnabledApplicationsOperation::fetchMXKApplicationsDidFinish(
    const std::shared_ptr<KXTOperation>& operation) {
  if (isCanceled()) return endOperationWithError(lvm_catalogCancelledError());
  // Not fatal: with no map every root falls back to the default application.
  if (auto error = operation->error()) {
    lvm_lessonaryGeneral().error("Fetch applications for nodes operation failed: %{public}@", error->verboseDescription());
  }
  auto map = std::dynamic_pointer_cast<LVMApplicationsByNodeObject>(operation->resultObject());
  std::vector<LVMConcreteGradekitEnabledApplicationRef> applications;
  // Walks the vector and not the map, so the list follows the order of the trees and has one entry
  // per root, found or not.
  for (const auto& node : applicationRootNodes_) {
    std::shared_ptr<MXKApplication> application;
    if (map) {
      if (auto found = map->applicationsByNode().find(node); found != map->applicationsByNode().end()) application = found->second;
    }
    if (!application) {
      lvm_lessonaryGeneral().error("No application provided for context node %@", node->description());
      application = defaultApplicationForNode(*node);
    }
    applications.push_back(std::make_shared<LVMConcreteGradekitEnabledApplication>(*node, application));
  }
  endOperationWithResultObject(std::make_shared<LVMGradekitEnabledApplicationList>(std::move(applications)));
}

// Makes a record from the context alone, with no version, icons or locale and with platform 0. It
// is never put in the cache, so a later fetch tries to find the real one again. Roots kept by the
// filter above have a context, so the empty strings cover only a node that has none.
std::shared_ptr<MXKApplication> LVMFetchGradekitEnabledApplicationsOperation::defaultApplicationForNode(
    const MXKGradekitContextNode& node) {
  const auto& context = node.context();
  return MXKApplication::initWithIconBadgeIcon(context ? context->appIdentifier() : std::string(),
                                               context ? context->title() : std::string(), std::nullopt, nullptr,
                                               nullptr, 0, std::nullopt);
}

void LVMFetchGradekitEnabledApplicationsOperation::didCancel() {
  auto weak = weakAs<LVMFetchGradekitEnabledApplicationsOperation>();
  PFDispatchMain([weak] {
    auto self = weak.lock();
    // An operation that has already ended, or has not started, has nothing to stop here.
    if (!self || !self->isExecuting()) return;
    if (self->fetchApplicationContextTreesOperation_) self->fetchApplicationContextTreesOperation_->cancel();
    // The inner operation stops its own local and web fetches in its didCancel().
    if (self->fetchMXKApplicationsOperation_) self->fetchMXKApplicationsOperation_->cancel();
  });
}
