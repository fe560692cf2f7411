#pragma once
// Serves MXKObserveGradekitDataStoreRequest: until cancelled, posts
// "MXKObserveGradekitDataStoreDataChanged" (empty user info) for every change
// of the named entity in the data store, one per change. The entity name must
// name an entity of the store ("GKTContext"); anything else is refused as
// the task framework's error 2 naming "observeRequest.entityNameToObserve".

#include <memory>
#include <optional>

#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"
#include "platform/gradekit/GKTDataObserver.h"
#include "platform/gradekit/GKTEntity.h"

inline constexpr const char* MXKObserveGradekitDataStoreDataChangedNotificationName =
    "MXKObserveGradekitDataStoreDataChanged";

class MXKObserveGradekitDataStoreOperation : public MXKMentorixTaskOperation {
 public:
  explicit MXKObserveGradekitDataStoreOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKMentorixTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

  // Registered with the store while the operation runs.
  const std::shared_ptr<GKTDataObserver>& observer() const { return observer_; }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void didCancel() override;
  void operationWillFinish() override;

 private:
  void runWithEntityClass(GKTEntity entity);
  void dataObserverDidUpdate();
  std::shared_ptr<GKTDataObserver> observer_;
};
