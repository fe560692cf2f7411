#pragma once
// The daemon's handler of MXKFetchAgendaDescriptorsRequest. The shallow descriptor of each requested file URL that is an agenda
// package with a document identity; other URLs are left out. Works on the
// URLs directly, observed library or not; always ends with a result.

#include <memory>

#include "MentorixKit/agenda_store/MXKAgendaTaskOperation.h"

class MXKFetchAgendaDescriptorsOperation : public MXKAgendaTaskOperation {
 public:
  explicit MXKFetchAgendaDescriptorsOperation(std::shared_ptr<KXTTaskRequest> request) : MXKAgendaTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
    return mxk_validateAgendaRequest<MXKFetchAgendaDescriptorsRequest>(request, error);
  }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
};
