#pragma once
// Serves MXKFetchPrintableGradekitContextProviderServicesRequest: the context
// provider services in printable form. Without `watching` it ends once with
// an MXKFetchPrintableGradekitContextProviderServicesResultObject; with it,
// it posts "MXKFetchPrintableGradekitContextProviderServicesDidUpdateServices"
// ({"availableServices": the list's description}) for every change until the
// client cancels it.

#include <memory>
#include <vector>

#include "MentorixKit/apps_sharing/MXKFetchGradekitContextProviderServiceOperation.h"
#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"
#include "platform/foundation/PFCancelable.h"

inline constexpr const char* MXKFetchPrintableGradekitContextProviderServicesDidUpdateServicesNotification =
    "MXKFetchPrintableGradekitContextProviderServicesDidUpdateServices";

class MXKFetchPrintableGradekitContextProviderServicesOperation : public MXKMentorixTaskOperation {
 public:
  explicit MXKFetchPrintableGradekitContextProviderServicesOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKMentorixTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

  const std::shared_ptr<MXKFetchGradekitContextProviderServiceOperation>& operation() const { return operation_; }
  bool observing() const { return observing_; }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void didCancel() override;
  void operationWillFinish() override;

 private:
  void start(bool watching);
  void fetchOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void updateWithAvailableServices(const std::vector<GKTContextProviderServiceRef>& services);

  std::shared_ptr<MXKFetchGradekitContextProviderServiceOperation> operation_;
  bool observing_ = false;
  PFCancelableRef observation_;
};
