// Feeds arbitrary text to the readers of lessonary-students' command line:
// the fault list and the class address. Each must answer a value or nothing
// (an error); an address it accepts must read back from its own text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/lessonarykit/student/LSKSimulatedDeviceFaults.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceTransports.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  auto faults = LSKSimulatedCrowdFaults::faultsWithString(text);
  if (faults.ok()) {
    for (std::size_t index : {0u, 1u, 6u, 249u}) (void)faults->faultsForDevice(index, 250);
  }
  if (auto address = LSKClassAddress::addressWithString(text)) {
    auto again = LSKClassAddress::addressWithString(address->stringValue());
    if (!again || !(*again == *address)) std::abort();
  }
  return 0;
}
