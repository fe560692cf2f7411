#pragma once
// The configuration fetch of the demonstration data: ends at once with the
// sample configuration as the configuration of type 8, in the shape of the
// real fetch (LSKFetchLessonaryConfigurationOperation), so the configuration
// pipeline reads both alike. Never run in this system (the sample-data
// preference is NO).

#include <map>

#include "platform/foundation/PFOperation.h"
#include "platform/foundation/PFValue.h"
#include "platform/lessonarykit/configuration/LSKFetchLessonaryConfigurationOperation.h"

class MXKFetchSampleConfigurationOperation : public PFOperation {
 public:
  // Valid once the operation has finished.
  const std::map<LSKConfigurationType, PFValue::Dictionary>& configurationsByType() const { return configurations_; }

 protected:
  void main() override;

 private:
  std::map<LSKConfigurationType, PFValue::Dictionary> configurations_;
};
