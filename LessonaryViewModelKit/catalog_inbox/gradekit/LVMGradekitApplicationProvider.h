#pragma once
// The observable list ("gradekitApplications") of this computer's apps that
// publish progress contexts. The list kept in the standard user defaults is
// published at once (its apps without contexts), then a fetch runs, and
// another whenever the local data store reports a change of its contexts.
// The list answers by key (observableKeys() in the .cpp) and is announced
// each time it is replaced. Changes that arrive while a fetch runs queue one
// more fetch, never more:
// that one reads everything they changed. A failed fetch keeps the list it
// had (and the stored copy), so the picker does not lose its apps to one bad
// read. Main thread.
//
// The provider also follows this computer's context provider services (the
// apps' own publishers of their contexts): whenever the set of services
// changes, each app with a service is asked to publish its whole context
// tree (what it publishes reaches the data store, whose change brings a
// fetch). `updateDescendantsOfShareableItemsFromApplication` asks an app's
// service to fill in below some of its contexts. Descendant updates run one
// at a time on the provider's own queue.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitEnabledApplication.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "platform/foundation/PFObservable.h"

class GKTContextProviderService;
class GKTDataObserver;
class KXTOperation;
class KXTOperationQueue;
class MXKFetchGradekitContextProviderServiceOperation;

// "MXKCachedProvidedGradekitApplicationsKey2".
extern const char* const MXKCachedGradekitApplicationsKey;

class LVMGradekitApplicationProviding {
 public:
  virtual ~LVMGradekitApplicationProviding() = default;
  virtual const std::vector<std::shared_ptr<LVMGradekitEnabledApplication>>& gradekitApplications() const = 0;
  // Observation of "gradekitApplications".
  virtual PFObservable& observable() = 0;
};

class LVMGradekitDescendantUpdating {
 public:
  virtual ~LVMGradekitDescendantUpdating() = default;
  // False when the app has no context provider service.
  virtual bool updateDescendantsOfShareableItemsFromApplication(const std::vector<LVMGradekitShareableItemRef>& items,
                                                                const LVMGradekitEnabledApplication& application) = 0;
};

class LVMGradekitApplicationProvider : public PFObject,
                                       public PFObservable,
                                       public LVMGradekitApplicationProviding,
                                       public LVMGradekitDescendantUpdating {
 public:
  static std::shared_ptr<LVMGradekitApplicationProvider> make();
  LVMGradekitApplicationProvider() = default;
  ~LVMGradekitApplicationProvider() override;

  const std::vector<std::shared_ptr<LVMGradekitEnabledApplication>>& gradekitApplications() const override {
    return applications_;
  }
  PFObservable& observable() override { return *this; }
  void setGradekitApplications(std::vector<std::shared_ptr<LVMGradekitEnabledApplication>> applications);

  void fetchGradekitContextTrees() { enqueueFetch(); }
  bool isFetching() const { return static_cast<bool>(fetch_); }
  const std::shared_ptr<KXTOperation>& currentFetch() const { return fetch_; }

  using ContextPaths = std::optional<std::vector<std::vector<std::string>>>;
  using ServicesByBundleIdentifier = std::map<std::string, std::shared_ptr<GKTContextProviderService>>;
  const ServicesByBundleIdentifier& contextProviderServicesByBundleIdentifier() const { return services_; }
  bool updateDescendantsOfShareableItemsFromApplication(const std::vector<LVMGradekitShareableItemRef>& items,
                                                        const LVMGradekitEnabledApplication& application) override;
  // Asks the app's service to publish its contexts below each path (none:
  // the whole app). False, and nothing asked, when the app has no service.
  bool updateDescendantsOfAppBundleIdentifierForChildPaths(const std::string& bundleIdentifier, ContextPaths paths);
  // Descendant updates asked for and not ended yet.
  std::size_t pendingDescendantUpdateCount() const { return pendingDescendantUpdates_; }

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void start();
  void fetchCachedGradekitContextTree();
  void enqueueFetch();
  void fetchGradekitEnabledApplicationsOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void beginObservingDataStore();
  void observeGradekitContextProviderServices();
  void updateAvailableContextProviderServicesWithServices(
      const std::vector<std::shared_ptr<GKTContextProviderService>>& services);

  std::vector<std::shared_ptr<LVMGradekitEnabledApplication>> applications_;
  std::shared_ptr<KXTOperation> fetch_;
  bool fetchAgain_ = false;
  std::shared_ptr<GKTDataObserver> dataStoreObserver_;
  std::shared_ptr<KXTOperationQueue> serialQueue_;
  ServicesByBundleIdentifier services_;
  std::shared_ptr<MXKFetchGradekitContextProviderServiceOperation> contextProviderServicesOperation_;
  PFCancelableRef servicesObservation_;
  std::size_t pendingDescendantUpdates_ = 0;
  LVMObservableKeys keys_{*this, observableKeys()};
};
