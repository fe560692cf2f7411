// Feeds arbitrary bytes to a simulated device as a teacher's request: the
// bytes are decoded as the task framework decodes a request message, and
// whatever decodes is answered by the device's state. Every answer must be a
// result or an error, never a crash, and the device record must stay valid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/kestrix/KXTTaskRequest.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static LSKSimulatedDeviceState* state = new LSKSimulatedDeviceState(
      "00000000-0000-0000-0000-000000000001", LSKSimulatedDeviceProfile::tabletProfile(1),
      std::make_shared<LSKRunLoopTimerPrimitives>(), [] { return PFDate(1000); });
  const PFData data(bytes, bytes + size);
  PFErrorRef error;
  auto request = PFKeyedUnarchiver::unarchiveObjectOfClass<KXTTaskRequest>(data, &error);
  if (!request) return 0;
  (void)state->performRequest(*request);
  for (const auto& [key, value] : state->device().propertyValues()) {
    if (!LSKDevice::validateValueForPropertyKey(value, key)) std::abort();
  }
  return 0;
}
