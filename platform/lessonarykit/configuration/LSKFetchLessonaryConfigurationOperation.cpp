/*
 * Reads the profile and sample configuration files in turn and publishes them together once both
 * reads have gone through. Each path through the operation ends in finish(), after the results or
 * the error have been stored, so those who wait for completion see settled values.
 */
#include "platform/lessonarykit/configuration/LSKFetchLessonaryConfigurationOperation.h"

#include "platform/foundation/PFPath.h"
#include "platform/lessonarykit/configuration/LSKConfigurationFiles.h"
#include "platform/lessonarykit/LSKLoggers.h"

void LSKFetchLessonaryConfigurationOperation::main() {
  const std::string directory = directory_.empty() ? LSKConfigurationDirectory() : directory_;
  const std::pair<LSKConfigurationType, const char*> files[] = {
      {LSKConfigurationType::Profile, LSKProfileConfigurationFileName},
      {LSKConfigurationType::Sample, LSKSampleConfigurationFileName},
  };
  std::map<LSKConfigurationType, PFValue::Dictionary> found;
  for (const auto& [type, name] : files) {
    PFErrorRef readError;
    auto configuration = LSKReadConfigurationFile(PFPathByAppendingComponent(directory, name), &readError);
    // The error is tested rather than the result, because a missing file also gives no dictionary
    // but must not stop the loop.
    if (readError) {
      lsk_lessonaryConfiguration().error("Failed to read configuration %{public}@: %{public}@", name,
                                         readError->verboseDescription());
      error_ = readError;
      finish();
      return;
    }
    if (configuration) found.emplace(type, std::move(*configuration));
  }
  // Filled from a local map only at the end, so a failure on the second file does not expose the
  // first.
  configurations_ = std::move(found);
  finish();
}
