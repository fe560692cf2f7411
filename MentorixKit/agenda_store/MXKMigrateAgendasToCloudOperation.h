#pragma once
// The daemon's handler of MXKMigrateAgendasToCloudRequest. Moves the listed local agendas into the cloud folder; ends with each
// agenda's new identifier. Error 53 without a signed-in cloud account.

#include <memory>

#include "MentorixKit/agenda_store/MXKAgendaTaskOperation.h"

class MXKMigrateAgendasToCloudOperation : public MXKAgendaTaskOperation {
 public:
  explicit MXKMigrateAgendasToCloudOperation(std::shared_ptr<KXTTaskRequest> request) : MXKAgendaTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
    return mxk_validateAgendaRequest<MXKMigrateAgendasToCloudRequest>(request, error);
  }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
};
