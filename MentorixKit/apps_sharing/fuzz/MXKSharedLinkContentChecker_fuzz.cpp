// Checks arbitrary bytes as a stored document the way the shared-links inbox
// does before it opens one: the type libmagic gives the file, and whether
// opening it could run code. Nothing may crash, and a file that starts as a
// program or a script is never taken for a document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MentorixKit/apps_sharing/MXKSharedLinkContentChecker.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  auto& files = PFFileManager::defaultManager();
  const std::string path = PFPathByAppendingComponent(files.temporaryDirectory(), "SharedLinkContentFuzz.bin");
  if (!files.createDirectoryAtPath(files.temporaryDirectory(), true, 0700)) std::abort();
  if (!files.writeDataAtomically(PFData(bytes, bytes + size), path, 0600)) std::abort();

  auto type = MXKSharedLinkContentChecker::MIMETypeOfFileAtPath(path);
  if (type) (void)MXKSharedLinkContentChecker::MIMETypeMayRunCode(*type);
  const bool runnable = MXKSharedLinkContentChecker::fileAtPathMayRunCode(path);
  const bool program = size >= 4 && std::memcmp(bytes, "\x7f" "ELF", 4) == 0;
  const bool script = size >= 2 && bytes[0] == '#' && bytes[1] == '!';
  if ((program || script) && !runnable) std::abort();
  // What may run is never an openable document.
  if (runnable && type && MXKSharedLinkContentChecker::fileAtPathIsOpenableDocument(path) &&
      MXKSharedLinkContentChecker::MIMETypeMayRunCode(*type))
    std::abort();
  return 0;
}
