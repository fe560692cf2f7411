#pragma once
// Serves MXKFetchGradekitApplicationContextTreesRequest: the context trees of
// the apps of this computer's data store, one root per app's main context in
// display order. With `limitFetch` the request's `fetchDepth` counts the
// levels returned (0: no app, 1: the apps without children, ...); without it
// the whole trees come back. Runs in the daemon and, for the app, in-process.

#include <memory>

#include "MentorixKit/apps_sharing/MXKFetchGradekitContextTreeOperation.h"
#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"

class MXKFetchGradekitApplicationContextTreesOperation : public MXKMentorixTaskOperation {
 public:
  explicit MXKFetchGradekitApplicationContextTreesOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKMentorixTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

  const std::shared_ptr<MXKFetchGradekitContextTreeOperation>& fetchRootContextTreeOperation() const {
    return fetchRootContextTreeOperation_;
  }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void didCancel() override;

 private:
  void fetchRootContextTreeOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  std::shared_ptr<MXKFetchGradekitContextTreeOperation> fetchRootContextTreeOperation_;
};
