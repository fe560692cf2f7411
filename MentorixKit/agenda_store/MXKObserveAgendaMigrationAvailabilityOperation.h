#pragma once
// The daemon's handler of MXKObserveAgendaMigrationAvailabilityRequest:
// posts the store's cloud-migration status at once and at every change
// (equal statuses in a row once): "MXKAgendaMigrationAvailableNotification"
// with the movable agendas' descriptors, otherwise
// "MXKAgendaMigrationUnavailableNotification" without user info. It leaves
// the store's listing alone and never ends by itself; cancelled, it ends
// with error 404.

#include <memory>
#include <vector>

#include "MentorixKit/agenda_store/MXKAgendaTaskOperation.h"
#include "platform/publish/AnyCancellable.h"

inline constexpr const char* MXKAgendaMigrationAvailableNotificationName = "MXKAgendaMigrationAvailableNotification";
inline constexpr const char* MXKAgendaMigrationUnavailableNotificationName =
    "MXKAgendaMigrationUnavailableNotification";

class MXKObserveAgendaMigrationAvailabilityOperation : public MXKAgendaTaskOperation {
 public:
  explicit MXKObserveAgendaMigrationAvailabilityOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKAgendaTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
    return mxk_validateAgendaRequest<MXKObserveAgendaMigrationAvailabilityRequest>(request, error);
  }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void operationWillFinish() override;

 private:
  std::vector<pub::AnyCancellable> subscriptions_;  // main thread
};
