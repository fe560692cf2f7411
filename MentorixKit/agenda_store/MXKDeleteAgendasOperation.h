#pragma once
// The daemon's handler of MXKDeleteAgendasRequest. Removes the listed agendas' packages; ends without a result object.

#include <memory>

#include "MentorixKit/agenda_store/MXKAgendaTaskOperation.h"

class MXKDeleteAgendasOperation : public MXKAgendaTaskOperation {
 public:
  explicit MXKDeleteAgendasOperation(std::shared_ptr<KXTTaskRequest> request) : MXKAgendaTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
    return mxk_validateAgendaRequest<MXKDeleteAgendasRequest>(request, error);
  }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
};
