#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitApplicationProvider.h"

#include <set>

#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitApplicationFetch.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/PFUserDefaults.h"
#include "platform/gradekit/GKTDataObserver.h"
#include "platform/gradekit/GKTDataStore.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"
#include "platform/kestrix/KXTOperationQueue.h"

const char* const MXKCachedGradekitApplicationsKey = "MXKCachedProvidedGradekitApplicationsKey2";

std::shared_ptr<LVMGradekitApplicationProvider> LVMGradekitApplicationProvider::make() {
  auto provider = std::make_shared<LVMGradekitApplicationProvider>();
  provider->start();
  return provider;
}

LVMGradekitApplicationProvider::~LVMGradekitApplicationProvider() {
  if (dataStoreObserver_) GKTDataStore::shared()->deregisterDataObserver(dataStoreObserver_);
  if (fetch_) fetch_->cancel();
}

void LVMGradekitApplicationProvider::start() {
  PF_ASSERT_MAIN_THREAD();
  fetchCachedGradekitContextTree();
  enqueueFetch();
  beginObservingDataStore();
}

void LVMGradekitApplicationProvider::setGradekitApplications(
    std::vector<std::shared_ptr<LVMGradekitEnabledApplication>> applications) {
  willChangeValueForKey("gradekitApplications");
  applications_ = std::move(applications);
  didChangeValueForKey("gradekitApplications");
}

void LVMGradekitApplicationProvider::fetchCachedGradekitContextTree() {
  auto defaults = PFUserDefaults::standardUserDefaults();
  (void)defaults->removeObjectForKey("MXKCachedGradekitApplicationsKey");
  (void)defaults->removeObjectForKey("MXKCachedProvidedGradekitApplicationsKey");
  std::vector<std::shared_ptr<LVMGradekitEnabledApplication>> cached;
  if (auto data = defaults->dataForKey(MXKCachedGradekitApplicationsKey)) {
    PFErrorRef error;
    auto root = PFKeyedUnarchiver::unarchiveValueOfClasses({PFArrayClassName, "LVMConcreteGradekitEnabledApplication"},
                                                           *data, &error);
    const PFValue::Array* array = root ? root->arrayValue() : nullptr;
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
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(fetch_);
}

void LVMGradekitApplicationProvider::fetchGradekitEnabledApplicationsOperationDidFinish(
    const std::shared_ptr<KXTOperation>& operation) {
  if (operation != fetch_) return;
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
      if (application->gradekitShareableItems().empty()) continue;
      if (!claimed.insert(application->application()->bundleIdentifier()).second) continue;
      kept.push_back(application);
      archived.emplace_back(std::static_pointer_cast<PFObject>(application));
    }
    setGradekitApplications(std::move(kept));
    PFErrorRef error;
    auto data = kxt_archivedDataWithRootObject(PFValue(std::move(archived)), &error);
    if (!data || !PFUserDefaults::standardUserDefaults()->setObjectForKey(PFValue(std::move(*data)),
                                                                           MXKCachedGradekitApplicationsKey, &error)) {
      lvm_lessonaryGeneral().error("Unable to store the Gradekit applications: %{public}@", PFVerboseDescription(error));
    }
  }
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
  GKTDataStore::shared()->registerDataObserver(dataStoreObserver_);
}
