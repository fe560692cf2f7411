#pragma once
// The daemon's handler of MXKObserveAgendaDescriptorsRequest: keeps the
// agenda store listing its sources while it runs and posts the library's
// changes as "ObserveAgendaDescriptorsNotification" (the delta's dictionary
// form): first the whole library as additions (an empty delta for an empty
// library) once the store has listed, then only real changes. It never ends
// by itself; cancelled, it ends with error 404 and gives the store's
// listing back.

#include <memory>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaDescriptorsDelta.h"
#include "MentorixKit/agenda_store/MXKAgendaTaskOperation.h"
#include "platform/publish/AnyCancellable.h"

inline constexpr const char* MXKObserveAgendaDescriptorsNotificationName = "ObserveAgendaDescriptorsNotification";

class MXKObserveAgendaDescriptorsOperation : public MXKAgendaTaskOperation {
 public:
  explicit MXKObserveAgendaDescriptorsOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKAgendaTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
    return mxk_validateAgendaRequest<MXKObserveAgendaDescriptorsRequest>(request, error);
  }

  bool didPublishInitialDelta() const { return didPublishInitialDelta_; }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void operationWillFinish() override;

 private:
  void updateWith(const MXKAgendaDescriptorsDelta& delta);

  std::vector<pub::AnyCancellable> subscriptions_;  // main thread
  bool didPublishInitialDelta_ = false;
};
