#pragma once
// The daemon's handler of MXKFetchAgendasRequest. Reads the listed agendas of the observed library (all of them without a
// list); ends with them by identifier. Error 51 while nobody observes the
// library. Packages that cannot be read are left out; when none of the
// selected packages can be read, the first one's error is the answer.

#include <memory>

#include "MentorixKit/agenda_store/MXKAgendaTaskOperation.h"

class MXKFetchAgendasOperation : public MXKAgendaTaskOperation {
 public:
  explicit MXKFetchAgendasOperation(std::shared_ptr<KXTTaskRequest> request) : MXKAgendaTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
    return mxk_validateAgendaRequest<MXKFetchAgendasRequest>(request, error);
  }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
};
