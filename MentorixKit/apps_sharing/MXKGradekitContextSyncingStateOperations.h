#pragma once
// Serve the syncing-state requests: whether the contexts a teacher browses
// are synced, read from and set in the data store. The store's answer comes
// back on the main loop; a cancelled operation ends at once (the store's call
// itself is not withdrawn).

#include <memory>

#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"

// Ends with an MXKFetchGradekitContextSyncingStateResultObject.
class MXKFetchGradekitContextSyncingStateOperation : public MXKMentorixTaskOperation {
 public:
  explicit MXKFetchGradekitContextSyncingStateOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKMentorixTaskOperation(std::move(request)) {}
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void didCancel() override;
};

// Ends with a nil result.
class MXKSetGradekitContextSyncingStateOperation : public MXKMentorixTaskOperation {
 public:
  explicit MXKSetGradekitContextSyncingStateOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKMentorixTaskOperation(std::move(request)) {}
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void didCancel() override;
};
