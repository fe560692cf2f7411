// Property-list reading must turn any bytes into a value or an error. Each
// value read is written back in both encodings and read again, so the writer
// and the reader are exercised on everything the reader accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/PFPropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PFPropertyListLimits limits;
  limits.maxBytes = 1 << 20;

  limits.readsUIDsAsDictionaries = size > 0 && (data[0] & 1);
  auto value = PFPropertyList::propertyListWithData(std::string_view(reinterpret_cast<const char*>(data), size),
                                                    nullptr, limits);
  if (!value) return 0;
  for (auto format : {PFPropertyListFormat::XML, PFPropertyListFormat::Binary}) {
    auto encoded = PFPropertyList::dataWithPropertyList(value.value(), format);
    if (!encoded) continue;  // e.g. a date outside the writable range
    auto again = PFPropertyList::propertyListWithData(encoded.value());
    if (!again) std::abort();
  }
  return 0;
}
