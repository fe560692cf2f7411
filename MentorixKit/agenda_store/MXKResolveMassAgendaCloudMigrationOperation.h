#pragma once
// The daemon's handler of MXKResolveMassAgendaCloudMigrationRequest. Records the teacher's answer to the offer to move the whole library to
// the cloud and, when it is yes, moves it; ends with what moved.

#include <memory>

#include "MentorixKit/agenda_store/MXKAgendaTaskOperation.h"

class MXKResolveMassAgendaCloudMigrationOperation : public MXKAgendaTaskOperation {
 public:
  explicit MXKResolveMassAgendaCloudMigrationOperation(std::shared_ptr<KXTTaskRequest> request) : MXKAgendaTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
    return mxk_validateAgendaRequest<MXKResolveMassAgendaCloudMigrationRequest>(request, error);
  }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
};
