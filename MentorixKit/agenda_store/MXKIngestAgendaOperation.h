#pragma once
// The daemon's handler of MXKIngestAgendaRequest. Imports the package the request's bookmark points at into the library's
// first folder, under a free copy name when its name is taken; ends with
// the imported agenda's shallow descriptor. Needs nobody observing.

#include <memory>

#include "MentorixKit/agenda_store/MXKAgendaTaskOperation.h"

class MXKIngestAgendaOperation : public MXKAgendaTaskOperation {
 public:
  explicit MXKIngestAgendaOperation(std::shared_ptr<KXTTaskRequest> request) : MXKAgendaTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
    return mxk_validateAgendaRequest<MXKIngestAgendaRequest>(request, error);
  }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
};
