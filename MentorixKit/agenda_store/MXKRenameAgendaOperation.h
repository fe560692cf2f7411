#pragma once
// The daemon's handler of MXKRenameAgendaRequest. Gives an agenda's package a new name in its folder; ends with the
// agenda's identifier after the move, or the store's error (49, 51, the
// move's error).

#include <memory>

#include "MentorixKit/agenda_store/MXKAgendaTaskOperation.h"

class MXKRenameAgendaOperation : public MXKAgendaTaskOperation {
 public:
  explicit MXKRenameAgendaOperation(std::shared_ptr<KXTTaskRequest> request) : MXKAgendaTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
    return mxk_validateAgendaRequest<MXKRenameAgendaRequest>(request, error);
  }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
};
