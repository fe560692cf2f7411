#pragma once
// The observable list ("gradekitApplications") of this computer's apps that
// publish progress contexts. The list kept in the standard user defaults is
// published at once (its apps without contexts), then a fetch runs, and
// another whenever the local data store reports a change of its contexts.
// Changes that arrive while a fetch runs queue one more fetch, never more:
// that one reads everything they changed. A failed fetch keeps the list it
// had (and the stored copy), so the picker does not lose its apps to one bad
// read. Main thread.

#include <memory>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitEnabledApplication.h"
#include "platform/foundation/PFObservable.h"

class GKTDataObserver;
class KXTOperation;

// "MXKCachedProvidedGradekitApplicationsKey2".
extern const char* const MXKCachedGradekitApplicationsKey;

class LVMGradekitApplicationProviding {
 public:
  virtual ~LVMGradekitApplicationProviding() = default;
  virtual const std::vector<std::shared_ptr<LVMGradekitEnabledApplication>>& gradekitApplications() const = 0;
  // Observation of "gradekitApplications".
  virtual PFObservable& observable() = 0;
};

class LVMGradekitApplicationProvider : public PFObject,
                                       public PFObservable,
                                       public LVMGradekitApplicationProviding {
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

 private:
  void start();
  void fetchCachedGradekitContextTree();
  void enqueueFetch();
  void fetchGradekitEnabledApplicationsOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void beginObservingDataStore();

  std::vector<std::shared_ptr<LVMGradekitEnabledApplication>> applications_;
  std::shared_ptr<KXTOperation> fetch_;
  bool fetchAgain_ = false;
  std::shared_ptr<GKTDataObserver> dataStoreObserver_;
};
