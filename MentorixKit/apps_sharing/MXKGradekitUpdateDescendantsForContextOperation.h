#pragma once
// Serves MXKGradekitUpdateDescendantsForContextRequest: asks the context
// provider of the request's app (or every provider, without one) to refresh
// the descendants of each context path (the app's main context when there
// are none), so the data store holds current trees. Every chosen provider
// and path is asked, even after a failure; the operation ends with a nil
// result or the first error met. The named app without a provider is
// MentorixKit error 35. Providers are connected only while it runs.

#include <memory>
#include <vector>

#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"
#include "platform/gradekit/GKTContextProviderService.h"

class MXKGradekitUpdateDescendantsForContextOperation : public MXKMentorixTaskOperation {
 public:
  explicit MXKGradekitUpdateDescendantsForContextOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKMentorixTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

  const std::vector<GKTContextProviderServiceRef>& servicesToPoke() const { return servicesToPoke_; }
  const PFErrorRef& stashedError() const { return stashedError_; }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void didCancel() override;
  void operationWillFinish() override;

 private:
  void fetchOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void serviceDidConnect(const GKTContextProviderServiceRef& service, const PFErrorRef& error);
  void serviceDidUpdateDescendantsWithError(const PFErrorRef& error);
  void enterGroup() { ++outstanding_; }
  void leaveGroup();
  void updatingDescendantsDidFinish();
  void stash(const PFErrorRef& error) {
    if (error && !stashedError_) stashedError_ = error;
  }

  std::vector<GKTContextProviderServiceRef> servicesToPoke_;
  std::size_t outstanding_ = 0;
  PFErrorRef stashedError_;
};
