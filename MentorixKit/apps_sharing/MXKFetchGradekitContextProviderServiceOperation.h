#pragma once
// Finds the context provider services of this computer, once or for as long
// as it runs. Without `watching` it ends with the first list the search
// reports, or with no services when the search has said nothing within
// 2 seconds; with `watching` it keeps `availableServices` (observable)
// current until cancelled. Its result is an MXKGradekitContextProviderServiceList.
//
// Set `watching` before adding it to a queue. The search runs on the main
// loop and stops when the operation is about to finish.

#include <memory>
#include <vector>

#include "platform/foundation/PFObservable.h"
#include "platform/gradekit/GKTContextProviderServiceFinder.h"
#include "platform/kestrix/KXTOperation.h"

class MXKFetchGradekitContextProviderServiceOperation : public KXTOperation,
                                                        public PFObservable,
                                                        public GKTContextProviderServiceFinderDelegate {
 public:
  static constexpr double kNoServicesTimeout = 2.0;

  MXKFetchGradekitContextProviderServiceOperation() = default;

  bool watching() const { return watching_; }
  void setWatching(bool watching) { watching_ = watching; }
  // Main thread. Key "availableServices".
  const std::vector<GKTContextProviderServiceRef>& availableServices() const { return availableServices_; }
  const std::shared_ptr<GKTContextProviderServiceFinder>& serviceFinder() const { return serviceFinder_; }

  PFValue valueForKey(std::string_view key) const override;
  void serviceFinderDidUpdateServices(const std::shared_ptr<GKTContextProviderServiceFinder>& finder) override;

 protected:
  void main() override;
  void didCancel() override;
  void operationWillFinish() override;

 private:
  void run();

  bool watching_ = false;
  std::vector<GKTContextProviderServiceRef> availableServices_;
  std::shared_ptr<GKTContextProviderServiceFinder> serviceFinder_;
};
