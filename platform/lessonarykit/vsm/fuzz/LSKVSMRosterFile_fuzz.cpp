// Feeds arbitrary bytes to the roster file's reader, as the provider reads a
// school's export. It must answer contents or an error; contents it accepts
// must be accepted again from the document they hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/PFJSON.h"
#include "platform/lessonarykit/vsm/LSKVSMRosterFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const PFData data(bytes, bytes + size);
  PFErrorRef error;
  auto document = PFJSON::parse(data, 0, &error);
  if (!document) return 0;
  auto contents = LSKVSMRosterFile::contentsFromDocument(*document);
  if (!contents.ok()) return 0;
  if (!contents.value()) std::abort();
  if (!LSKVSMRosterFile::contentsFromDocument(contents.value()->document).ok()) std::abort();
  return 0;
}
