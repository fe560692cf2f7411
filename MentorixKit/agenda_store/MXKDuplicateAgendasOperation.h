#pragma once
// The daemon's handler of MXKDuplicateAgendasRequest. Copies the listed agendas beside themselves under free copy names; ends
// with each copied identifier's copy. Unknown identifiers are skipped.

#include <memory>

#include "MentorixKit/agenda_store/MXKAgendaTaskOperation.h"

class MXKDuplicateAgendasOperation : public MXKAgendaTaskOperation {
 public:
  explicit MXKDuplicateAgendasOperation(std::shared_ptr<KXTTaskRequest> request) : MXKAgendaTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
    return mxk_validateAgendaRequest<MXKDuplicateAgendasRequest>(request, error);
  }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
};
