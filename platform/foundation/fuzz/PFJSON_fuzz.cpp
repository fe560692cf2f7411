// Feeds arbitrary bytes to the JSON reader; whatever reads must write and
// read back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/PFJSON.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const PFData data(bytes, bytes + size);
  PFErrorRef error;
  auto value = PFJSON::parse(data, PFJSONReadingFragmentsAllowed, &error);
  if (value.has_value() == (error != nullptr)) std::abort();
  if (!value) return 0;
  const unsigned options = size > 0 && (bytes[0] & 1) ? PFJSONWritingPrettyPrinted : 0;
  auto text = PFJSON::serialize(*value, options | PFJSONWritingFragmentsAllowed, &error);
  if (!text) std::abort();
  auto again = PFJSON::parse(*text, PFJSONReadingFragmentsAllowed, &error);
  if (!again || *again != *value) std::abort();
  return 0;
}
