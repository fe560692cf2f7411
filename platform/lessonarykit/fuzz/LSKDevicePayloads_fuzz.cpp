// Feeds arbitrary bytes to the unarchiver with the device record and the
// device-properties answer allowed: what decodes must hold only values the
// device's property table admits, and must archive again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/lessonarykit/values/LSKDevice.h"
#include "platform/lessonarykit/requests/LSKFetchDevicePropertiesResultObject.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  PFData data(bytes, bytes + size);
  PFErrorRef error;
  auto object = PFKeyedUnarchiver::unarchiveObjectOfClasses({"LSKDevice", "LSKFetchDevicePropertiesResultObject"},
                                                            data, &error);
  if (!object) return 0;
  const PFValue::Dictionary* values = nullptr;
  PFValue::Dictionary deviceValues;
  if (auto device = std::dynamic_pointer_cast<LSKDevice>(object)) {
    deviceValues = device->propertyValues();
    values = &deviceValues;
  }
  if (auto result = std::dynamic_pointer_cast<LSKFetchDevicePropertiesResultObject>(object))
    values = &result->valuesByPropertyKey();
  if (!values) std::abort();
  for (const auto& [key, value] : *values)
    if (!LSKDevice::validateValueForPropertyKey(value, key)) std::abort();
  if (!PFKeyedArchiver::archivedDataWithRootObject(object, &error)) std::abort();
  return 0;
}
