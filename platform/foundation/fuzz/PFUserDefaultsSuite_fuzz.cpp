// Reads arbitrary bytes as a user-defaults suite file and uses the suite as
// a program does: typed reads, the whole domain, a write, and a read back
// through a second object. Nothing may crash; whatever the file held, the
// value written must come back (a file that cannot be read is moved aside
// and the suite starts empty).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFUserDefaults.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static PFScopedLogThreshold quiet(PFLogLevel::Fault);
  const std::string suite = "com.vorel.lessonary.fuzz";
  auto& files = PFFileManager::defaultManager();
  std::string path;
  {
    PFUserDefaults probe(suite);
    path = probe.path();
  }
  const std::string folder = PFPathByDeletingLastPathComponent(path);
  (void)files.removeItemAtPath(folder);  // absent on the first input
  if (!files.createDirectoryAtPath(folder, true, 0700)) std::abort();
  if (!files.writeDataAtomically(PFData(bytes, bytes + size), path, 0600)) std::abort();

  PFUserDefaults defaults(suite);
  defaults.registerDefaults({{"Interval", PFValue(60)}});
  for (const char* key : {"Interval", "Enabled", "Name", "List", "Table", "Blob", ""}) {
    (void)defaults.objectForKey(key);
    (void)defaults.boolForKey(key);
    (void)defaults.integerForKey(key);
    (void)defaults.doubleForKey(key);
    (void)defaults.stringForKey(key);
    (void)defaults.arrayForKey(key);
    (void)defaults.dictionaryForKey(key);
    (void)defaults.dataForKey(key);
  }
  (void)defaults.dictionaryRepresentation();
  if (!defaults.setObjectForKey(PFValue("written"), "FuzzKey")) std::abort();
  PFUserDefaults again(suite);
  if (again.stringForKey("FuzzKey") != std::optional<std::string>("written")) std::abort();
  return 0;
}
