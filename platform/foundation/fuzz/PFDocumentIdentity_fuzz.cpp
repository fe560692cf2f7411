// Feeds arbitrary bytes to the document-identity reader, as an extended
// attribute could hold them; whatever reads must write back to the same
// bytes and read again to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/PFDocumentIdentity.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  auto record = PFParseDocumentIdentityRecord(reinterpret_cast<const char*>(bytes), size);
  if (!record) return 0;
  const std::string text = PFFormatDocumentIdentityRecord(*record);
  auto again = PFParseDocumentIdentityRecord(text.data(), text.size());
  if (!again || !(*again == *record)) std::abort();
  return 0;
}
