/*
 * Publishes a list of apps and keeps it in step with the local data store, with a copy in the user
 * defaults to start from. A data store change leads to enqueueFetch, whose finish handler filters
 * the fetched list, publishes it and archives it. A second path watches the context provider
 * services and, when they change, queues descendant updates, whose effect comes back through the
 * data store. The asynchronous handlers hold the provider weakly and do nothing once it is gone.
 */
#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitApplicationProvider.h"

#include <algorithm>
#include <set>

#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitApplicationFetch.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKFetchGradekitContextProviderServiceOperation.h"
#include "MentorixKit/apps_sharing/MXKGradekitUpdateDescendantsForContextOperation.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/gradekit/GKTContextProviderService.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUserDefaults.h"
#include "platform/gradekit/GKTDataObserver.h"
#include "platform/gradekit/GKTDataStore.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"
#include "platform/kestrix/KXTOperationQueue.h"

const char* const MXKCachedGradekitApplicationsKey = "MXKCachedProvidedGradekitApplicationsKey2";

// Starting is kept out of the constructor because start() takes weak and shared references to the
// provider, which need an owning shared pointer to exist first.
std::shared_ptr<LVMGradekitApplicationProvider> LVMGradekitApplicationProvider::make() {
  auto provider = std::make_shared<LVMGradekitApplicationProvider>();
  provider->start();
  return provider;
}

// The weak references have expired by now, so a handler set off by these cancels finds no
// provider. The services observation is dropped before its operation is cancelled, so the cancel
// is not reported through it.
LVMGradekitApplicationProvider::~LVMGradekitApplicationProvider() {
  if (dataStoreObserver_) GKTDataStore::shared()->deregisterDataObserver(dataStoreObserver_);
  if (fetch_) fetch_->cancel();
  servicesObservation_.reset();
  if (contextProviderServicesOperation_) contextProviderServicesOperation_->cancel();
}

void LVMGradekitApplicationProvider::start() {
  PF_ASSERT_MAIN_THREAD();
  // Must exist before the services are observed, since each descendant update is added to it
  // without a null check.
  serialQueue_ = std::make_shared<KXTOperationQueue>();
  serialQueue_->setMaxConcurrentOperationCount(1);
  serialQueue_->setQualityOfService(PFOperation::QualityOfService::UserInteractive);
  // The stored list goes out before a fetch is queued, so it cannot replace a newer fetched one.
  fetchCachedGradekitContextTree();
  enqueueFetch();
  beginObservingDataStore();
  observeGradekitContextProviderServices();
}

void LVMGradekitApplicationProvider::setGradekitApplications(
    std::vector<std::shared_ptr<LVMGradekitEnabledApplication>> applications) {
  // The two announcements enclose the assignment, so the old list is still readable at the first
  // and the new one at the second. Nothing is compared: an equal list is announced as well.
  willChangeValueForKey("gradekitApplications");
  applications_ = std::move(applications);
  didChangeValueForKey("gradekitApplications");
}

const LVMObservableKeyTable& LVMGradekitApplicationProvider::observableKeys() {
  using Provider = LVMGradekitApplicationProvider;
  // Built on the first call and shared by all providers; each binds its keys_ to it on
  // construction.
  static const LVMObservableKeyTable table = LVMObservableKeyList<Provider>()
                                                 // Replaced as a whole by its setter.
                                                 .key("gradekitApplications", &Provider::gradekitApplications)
                                                 .done("LVMGradekitApplicationProvider");
  return table;
}

PFValue LVMGradekitApplicationProvider::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

// The empty set says that no key depends on another; the call matters for telling keys_ that
// observation is about to begin.
std::set<std::string> LVMGradekitApplicationProvider::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}

void LVMGradekitApplicationProvider::fetchCachedGradekitContextTree() {
  // Neither key removed here is the one read below: the first literal is spelled like the
  // constant's name, but the constant's value ends in "Key2".
  auto defaults = PFUserDefaults::standardUserDefaults();
  (void)defaults->removeObjectForKey("MXKCachedGradekitApplicationsKey");
  (void)defaults->removeObjectForKey("MXKCachedProvidedGradekitApplicationsKey");
  std::vector<std::shared_ptr<LVMGradekitEnabledApplication>> cached;
  if (auto data = defaults->dataForKey(MXKCachedGradekitApplicationsKey)) {
    PFErrorRef error;
    auto root = PFKeyedUnarchiver::unarchiveValueOfClasses({PFArrayClassName, "LVMConcreteGradekitEnabledApplication"},
                                                           *data, &error);
    const PFValue::Array* array = root ? root->arrayValue() : nullptr;
    // Null covers two cases: nothing could be unarchived, or the root is not an array. Both are
    // logged and leave the list empty, while absent data is passed over silently.
    if (!array) {
      lvm_lessonaryGeneral().error("Unable to unarchive data for cached Gradekit applications: %{public}@",
                                   PFVerboseDescription(error, "not a list"));
    } else {
      for (const auto& value : *array) {
        auto application = value.objectAs<LVMConcreteGradekitEnabledApplication>();
        // A stored entry without its record names no app.
        if (application && application->application()) cached.push_back(application);
      }
    }
  }
  setGradekitApplications(std::move(cached));
}

void LVMGradekitApplicationProvider::enqueueFetch() {
  if (fetch_) {
    // A flag, not a count: three changes during one fetch set it three times and cause one further
    // fetch.
    fetchAgain_ = true;
    return;
  }
  fetch_ = std::make_shared<LVMFetchGradekitEnabledApplicationsOperation>();
  auto weak = weakAs<LVMGradekitApplicationProvider>();
  fetch_->addTargetSelectorForOperationEvents(
      sharedAs<LVMGradekitApplicationProvider>(),
      [weak](const std::shared_ptr<KXTOperation>& operation) {
        if (auto self = weak.lock()) self->fetchGradekitEnabledApplicationsOperationDidFinish(operation);
      },
      KXTOperationEventFinished);
  // fetch_ is set before the operation is queued, because the finish handler ignores any operation
  // other than fetch_.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(fetch_);
}

void LVMGradekitApplicationProvider::fetchGradekitEnabledApplicationsOperationDidFinish(
    const std::shared_ptr<KXTOperation>& operation) {
  if (operation != fetch_) return;
  // Cleared first, since enqueueFetch at the end would otherwise see a running fetch, set the flag
  // again and start nothing.
  fetch_.reset();
  auto list = std::dynamic_pointer_cast<LVMGradekitEnabledApplicationList>(operation->resultObject());
  if (!list) {
    lvm_lessonaryGeneral().error("Fetching the Gradekit applications failed; the last list stays: %{public}@",
                                 PFVerboseDescription(operation->error(), "no result"));
  } else {
    std::vector<std::shared_ptr<LVMGradekitEnabledApplication>> kept;
    PFValue::Array archived;
    std::set<std::string> claimed;
    for (const auto& application : list->applications()) {
      // Tested before the identifier is claimed, so an entry without items cannot hide a later one
      // of the same app. Given one app three times with 0, 2 and 1 items, the second entry is
      // kept.
      if (application->gradekitShareableItems().empty()) continue;
      if (!claimed.insert(application->application()->bundleIdentifier()).second) continue;
      kept.push_back(application);
      archived.emplace_back(std::static_pointer_cast<PFObject>(application));
    }
    // Published before archiving, so a failure to store is logged but does not hold back the new
    // list.
    setGradekitApplications(std::move(kept));
    PFErrorRef error;
    auto data = kxt_archivedDataWithRootObject(PFValue(std::move(archived)), &error);
    if (!data || !PFUserDefaults::standardUserDefaults()->setObjectForKey(PFValue(std::move(*data)),
                                                                           MXKCachedGradekitApplicationsKey, &error)) {
      lvm_lessonaryGeneral().error("Unable to store the Gradekit applications: %{public}@", PFVerboseDescription(error));
    }
  }
  // Reached after a failed fetch too, so changes that arrived meanwhile are still read.
  if (fetchAgain_) {
    fetchAgain_ = false;
    enqueueFetch();
  }
}

void LVMGradekitApplicationProvider::beginObservingDataStore() {
  dataStoreObserver_ = std::make_shared<GKTDataObserver>(GKTEntity::Context, std::nullopt, std::vector<GKTSortDescriptor>{});
  auto weak = weakAs<LVMGradekitApplicationProvider>();
  dataStoreObserver_->setDataChanged([weak] {
    if (auto self = weak.lock()) self->enqueueFetch();
  });
  // Registered once its handler is set, so no change arrives without one; the destructor
  // deregisters it.
  GKTDataStore::shared()->registerDataObserver(dataStoreObserver_);
}

void LVMGradekitApplicationProvider::observeGradekitContextProviderServices() {
  contextProviderServicesOperation_ = std::make_shared<MXKFetchGradekitContextProviderServiceOperation>();
  contextProviderServicesOperation_->setWatching(true);
  auto weak = weakAs<LVMGradekitApplicationProvider>();
  servicesObservation_ = contextProviderServicesOperation_->addObserver(
      "availableServices", PFKeyValueObservingOptionNew, [weak](const auto&) {
        // Handled on a later turn: the search reports from inside its own work.
        PFDispatchMain([weak] {
          // The services are read on this turn, not captured with the report, so several queued
          // reports all see the latest set and the repeats end at the comparison.
          auto self = weak.lock();
          if (self && self->contextProviderServicesOperation_) {
            self->updateAvailableContextProviderServicesWithServices(
                self->contextProviderServicesOperation_->availableServices());
          }
        });
      });
  // Queued after the observer is attached, so the first services found are not missed.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(contextProviderServicesOperation_);
}

// Services without an app identifier are skipped, and of two with the same identifier the later
// wins. The map is sorted, so the order in which services are reported does not count as a change.
void LVMGradekitApplicationProvider::updateAvailableContextProviderServicesWithServices(
    const std::vector<std::shared_ptr<GKTContextProviderService>>& services) {
  ServicesByBundleIdentifier byIdentifier;
  for (const auto& service : services) {
    if (service && !service->appIdentifier().empty()) byIdentifier[service->appIdentifier()] = service;
  }
  // The same services, even as new objects of another look, are no change.
  const bool same = std::equal(byIdentifier.begin(), byIdentifier.end(), services_.begin(), services_.end(),
                               [](const auto& a, const auto& b) {
                                 return a.first == b.first &&
                                        a.second->providerDescription() == b.second->providerDescription();
                               });
  if (same) return;
  // Stored before the loop, because the update method refuses apps that are not in services_.
  // Every app in the new set is asked, not just the added ones: going from A to A and B asks both.
  services_ = std::move(byIdentifier);
  for (const auto& [bundleIdentifier, service] : services_) {
    (void)updateDescendantsOfAppBundleIdentifierForChildPaths(bundleIdentifier, std::nullopt);
  }
}

bool LVMGradekitApplicationProvider::updateDescendantsOfShareableItemsFromApplication(
    const std::vector<LVMGradekitShareableItemRef>& items, const LVMGradekitEnabledApplication& application) {
  if (!application.application()) return false;
  std::vector<std::vector<std::string>> paths;
  for (const auto& item : items) {
    if (item) paths.push_back(item->path());
  }
  // An empty item list is passed on as an empty list of paths, which differs from the nullopt that
  // stands for the whole app.
  return updateDescendantsOfAppBundleIdentifierForChildPaths(application.application()->bundleIdentifier(),
                                                             std::move(paths));
}

// True means that the update was queued, not that it succeeded; a later error is only logged.
bool LVMGradekitApplicationProvider::updateDescendantsOfAppBundleIdentifierForChildPaths(
    const std::string& bundleIdentifier, ContextPaths paths) {
  PF_ASSERT_MAIN_THREAD();
  if (!services_.contains(bundleIdentifier)) return false;
  auto request = std::make_shared<MXKGradekitUpdateDescendantsForContextRequest>();
  request->setAppBundleIdentifier(bundleIdentifier);
  // The paths are copied here because the finish handler takes the original for its log message.
  request->setContextPaths(paths);
  auto operation = std::make_shared<MXKGradekitUpdateDescendantsForContextOperation>(request);
  // Counted before the operation is queued, so the handler's decrement cannot come first.
  ++pendingDescendantUpdates_;
  auto weak = weakAs<LVMGradekitApplicationProvider>();
  operation->addTargetSelectorForOperationEvents(
      sharedAs<LVMGradekitApplicationProvider>(),
      [weak, paths = std::move(paths)](const std::shared_ptr<KXTOperation>& done) {
        auto self = weak.lock();
        if (!self) return;
        --self->pendingDescendantUpdates_;
        if (auto error = done->error()) {
          std::string described = "(null)";
          // Paths a, b and c, d are logged as "a/b, c/d"; a request for the whole app keeps
          // "(null)".
          if (paths) {
            described.clear();
            for (const auto& path : *paths) {
              std::string joined;
              for (const auto& component : path) joined += (joined.empty() ? "" : "/") + component;
              described += (described.empty() ? "" : ", ") + joined;
            }
          }
          lvm_lessonaryGeneral().error("Unable to update descendants for context path: %{public}@. Error: %{public}@",
                                       described, error->verboseDescription());
        }
        // A success changes the data store, whose observer fetches again.
      },
      KXTOperationEventFinished);
  serialQueue_->addOperation(operation);
  return true;
}
