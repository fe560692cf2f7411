#pragma once
// The daemon's handler of MXKEvictAgendaRequest. Drops the local copy of a cloud agenda, keeping it in the cloud; ends
// once the platform has taken the request, without a result object.

#include <memory>

#include "MentorixKit/agenda_store/MXKAgendaTaskOperation.h"

class MXKEvictAgendaOperation : public MXKAgendaTaskOperation {
 public:
  explicit MXKEvictAgendaOperation(std::shared_ptr<KXTTaskRequest> request) : MXKAgendaTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
    return mxk_validateAgendaRequest<MXKEvictAgendaRequest>(request, error);
  }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
};
