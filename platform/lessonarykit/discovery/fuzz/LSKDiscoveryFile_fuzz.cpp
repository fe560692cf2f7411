// Feeds arbitrary bytes to the reader of the one-machine folder's files, which
// any process of the user can write. It must answer a record or an error; a
// record it accepts must be written and read back alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/lessonarykit/discovery/LSKDiscoveryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const PFData data(bytes, bytes + size);
  PFErrorRef error;
  auto record = LSKDiscoveryFileRecord::decode(data, &error);
  if (!record) {
    if (!error) std::abort();
    return 0;
  }
  auto encoded = record->encode();
  if (!encoded) std::abort();
  auto back = LSKDiscoveryFileRecord::decode(*encoded);
  if (!back || !(back->service == record->service) || !(back->resolved == record->resolved)) std::abort();
  return 0;
}
