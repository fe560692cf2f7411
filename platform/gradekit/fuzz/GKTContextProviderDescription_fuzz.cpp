// Feeds arbitrary bytes to the reader of context provider descriptions, which
// any app of the user can write into the descriptions folder. It must answer
// a description or an error; one it accepts must be written and read back
// alike, and its socket must stay a name inside the sockets folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/PFPath.h"
#include "platform/gradekit/GKTContextProviderService.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const PFData data(bytes, bytes + size);
  PFErrorRef error;
  auto description = GKTContextProviderDescription::descriptionWithData(data, &error);
  if (!description) {
    if (!error) std::abort();
    return 0;
  }
  if (PFSanitizedPathComponent(description->socketName) != description->socketName) std::abort();
  auto written = description->data();
  if (!written) std::abort();
  auto back = GKTContextProviderDescription::descriptionWithData(*written, nullptr);
  if (!back || !(*back == *description)) std::abort();
  return 0;
}
