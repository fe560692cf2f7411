// Decodes arbitrary text as a peer certificate's common name: nothing may
// crash, and an identifier found lies inside the name after the marker.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "MentorixKit/classsession/MXKVSMTrustDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view name(reinterpret_cast<const char*>(bytes), size);
  auto identifier = MXKVSMTrustDecoder::studentIdentifierFromCommonName(name);
  if (!identifier) return 0;
  auto start = name.find(MXKVSMTrustDecoder::kCommonNameMarker);
  if (start == std::string_view::npos || identifier->empty()) std::abort();
  if (name.substr(start + MXKVSMTrustDecoder::kCommonNameMarker.size(), identifier->size()) != *identifier) std::abort();
  return 0;
}
