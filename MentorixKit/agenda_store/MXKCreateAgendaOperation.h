#pragma once
// The daemon's handler of MXKCreateAgendaRequest. Makes a new agenda under the request's file name in the library's first
// folder; ends with its shallow descriptor, or the store's error (48, 151,
// a file error).

#include <memory>

#include "MentorixKit/agenda_store/MXKAgendaTaskOperation.h"

class MXKCreateAgendaOperation : public MXKAgendaTaskOperation {
 public:
  explicit MXKCreateAgendaOperation(std::shared_ptr<KXTTaskRequest> request) : MXKAgendaTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
    return mxk_validateAgendaRequest<MXKCreateAgendaRequest>(request, error);
  }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
};
