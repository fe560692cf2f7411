#pragma once
// Reads this computer's configurations (see LSKConfigurationFiles.h) on an
// operation queue. When it has finished, configurationsByType() holds one
// dictionary per configuration present; a missing file means no
// configuration of that type. A file that cannot be read or parsed ends the
// operation with error() set and no configurations.

#include <map>
#include <string>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFOperation.h"
#include "platform/foundation/PFValue.h"

enum class LSKConfigurationType : long {
  Profile = 1,  // the school's configuration profile
  Sample = 8,   // the sample configuration
};

class LSKFetchLessonaryConfigurationOperation : public PFOperation {
 public:
  // Reads from LSKConfigurationDirectory() as it is when the operation runs.
  LSKFetchLessonaryConfigurationOperation() = default;
  // Reads from `directory` (tests, tools).
  explicit LSKFetchLessonaryConfigurationOperation(std::string directory) : directory_(std::move(directory)) {}

  // Valid once the operation has finished.
  const std::map<LSKConfigurationType, PFValue::Dictionary>& configurationsByType() const { return configurations_; }
  const PFErrorRef& error() const { return error_; }

 protected:
  void main() override;

 private:
  std::string directory_;
  std::map<LSKConfigurationType, PFValue::Dictionary> configurations_;
  PFErrorRef error_;
};
