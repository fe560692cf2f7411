// Reads arbitrary bytes as this computer's configuration files: the
// property-list reader every configuration file goes through, and the
// restrictions file as the feature data store asks it. Nothing may crash; a
// read answers a dictionary or an error, and a restriction is one of its
// three values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFPath.h"
#include "platform/lessonarykit/configuration/LSKConfigurationFiles.h"
#include "platform/lessonarykit/configuration/LSKFeatureDataStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static PFScopedLogThreshold quiet(PFLogLevel::Fault);
  auto& files = PFFileManager::defaultManager();
  const std::string folder = PFPathByAppendingComponent(files.temporaryDirectory(), "ConfigurationFuzz");
  if (!files.createDirectoryAtPath(folder, true, 0700)) std::abort();
  const std::string path = PFPathByAppendingComponent(folder, LSKRestrictionsFileName);
  if (!files.writeDataAtomically(PFData(bytes, bytes + size), path, 0600)) std::abort();

  PFErrorRef error;
  auto dictionary = LSKReadConfigurationFile(path, &error);
  if (dictionary.has_value() == (error != nullptr)) std::abort();

  LSKFileFeatureDataStore store(path);
  for (const char* feature : {"allowScreenShot", "allowRemoteScreenObservation", "allowLessonaryScreenObservation", ""}) {
    const LSKRestrictionValue value = store.boolRestrictionForFeature(feature);
    if (value != LSKRestrictionValue::Allowed && value != LSKRestrictionValue::NotAllowed &&
        value != LSKRestrictionValue::NotSet)
      std::abort();
  }
  return 0;
}
