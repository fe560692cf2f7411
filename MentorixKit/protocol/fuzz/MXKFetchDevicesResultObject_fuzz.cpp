// Decodes arbitrary bytes as a keyed archive of the answer to a fetch of the
// class's devices (what the app or the tool reads from the daemon), with the
// device records inside: nothing may crash, every decoded device holds only
// values its property table admits, and what decodes archives again to an
// archive that decodes to the same devices.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "platform/foundation/PFLogger.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static PFScopedLogThreshold quiet(PFLogLevel::Fault);
  auto result = kxt_unarchiveObjectOfClass<MXKFetchDevicesResultObject>(PFData(bytes, bytes + size));
  if (!result) return 0;
  (void)result->description();
  if (const auto& devices = result->connectedDevices())
    for (const auto& device : *devices)
      if (device)
        for (const auto& [key, value] : device->propertyValues())
          if (!LSKDevice::validateValueForPropertyKey(value, key)) std::abort();
  auto archived = kxt_archivedDataWithRootObject(PFValue(std::static_pointer_cast<PFObject>(result)));
  if (!archived) std::abort();
  auto again = kxt_unarchiveObjectOfClass<MXKFetchDevicesResultObject>(*archived);
  if (!again) std::abort();
  const auto& first = result->connectedDevices();
  const auto& second = again->connectedDevices();
  if (first.has_value() != second.has_value()) std::abort();
  if (first) {
    if (first->size() != second->size()) std::abort();
    for (std::size_t i = 0; i < first->size(); ++i) {
      const auto& a = (*first)[i];
      const auto& b = (*second)[i];
      if ((a == nullptr) != (b == nullptr)) std::abort();
      if (a && (a->identifier() != b->identifier() || a->propertyValues() != b->propertyValues())) std::abort();
    }
  }
  return 0;
}
