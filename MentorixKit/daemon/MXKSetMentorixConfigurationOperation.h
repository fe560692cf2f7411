#pragma once
// Installs the school's configuration: the managed (type 1) and sample
// (type 8) course catalogs.

#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"

class MXKSetMentorixConfigurationOperation : public MXKMentorixTaskOperation {
 public:
  explicit MXKSetMentorixConfigurationOperation(std::shared_ptr<KXTTaskRequest> request) : MXKMentorixTaskOperation(std::move(request)) {}
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
    return validateRequestOfClass<MXKSetMentorixConfigurationRequest>(request, error);
  }

  // The configurations without a type-1 entry that is not a teacher
  // configuration; none gives an empty dictionary.
  static PFValue::Dictionary filteredConfigurationsByType(const std::optional<PFValue::Dictionary>& configurations);
  // A data certificate persistent ID and a non-empty anchor list.
  static bool isMentorixConfiguration(const PFValue& configuration);

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
};
