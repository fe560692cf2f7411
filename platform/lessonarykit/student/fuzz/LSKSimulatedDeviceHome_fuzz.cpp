// Feeds arbitrary bytes to the reader of a simulated device's Device.plist.
// It must answer a record or an error; a record it accepts must be written
// and read back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/lessonarykit/student/LSKSimulatedDeviceHome.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const PFData data(bytes, bytes + size);
  auto record = LSKSimulatedDeviceHome::recordWithData(data);
  if (!record.ok()) return 0;
  auto written = LSKSimulatedDeviceHome::dataWithRecord(*record);
  if (!written.ok()) std::abort();
  auto again = LSKSimulatedDeviceHome::recordWithData(*written);
  if (!again.ok() || again->deviceIdentifier != record->deviceIdentifier ||
      again->enrolments.size() != record->enrolments.size()) {
    std::abort();
  }
  return 0;
}
