/*
 * Keeps a dictionary of property values whose entries have each passed LSKDevice's check. The
 * decoding constructor adds its entries through setValueForPropertyKey, as outside callers do, so
 * both paths obey one rule. Encoding writes the whole dictionary under the same archive key that
 * decoding reads.
 */
#include "platform/lessonarykit/requests/LSKFetchDevicePropertiesResultObject.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/values/LSKDevice.h"
#include "platform/lessonarykit/LSKError.h"

PF_REGISTER_CLASS(LSKFetchDevicePropertiesResultObject, KXTTaskResultObject);

namespace {
// Part of the archive format: decoding and encoding must use the same name, and so must the peer.
constexpr const char* kValuesKey = "valuesByPropertyKey";
}

LSKFetchDevicePropertiesResultObject::LSKFetchDevicePropertiesResultObject(PFCoder& coder)
    : KXTTaskResultObject(coder) {
  auto values = coder.decodeDictionaryOfClasses(PFPlainValueClasses(), kValuesKey);
  // Without a dictionary the object stays empty, and no error is raised at this point.
  if (!values) return;
  for (const auto& [key, value] : *values) {
    PFErrorRef error;
    if (!setValueForPropertyKey(value, key, &error)) {
      // The first bad entry fails the coder and ends the loop. Entries stored before it remain in
      // the object, so the coder's error, not the contents, tells that decoding failed.
      coder.failWithError(error);
      return;
    }
  }
}

bool LSKFetchDevicePropertiesResultObject::setValueForPropertyKey(const PFValue& value, const std::string& key,
                                                                  PFErrorRef* error) {
  // The check comes before the store, so a refused value leaves an earlier one under the same key
  // in place.
  if (!LSKDevice::validateValueForPropertyKey(value, key, error)) return false;
  valuesByPropertyKey_[key] = value;
  return true;
}

PFValue LSKFetchDevicePropertiesResultObject::valueForPropertyKey(const std::string& key, PFErrorRef* error) const {
  auto it = valuesByPropertyKey_.find(key);
  if (it == valuesByPropertyKey_.end()) {
    // A missing key and a stored null both return a null value; only the error tells them apart,
    // so pass one where the difference matters.
    PFSetError(error, LSKErrorWithCodeAndUserInfo(LSKErrorMissingItem, {{kLSKItemNameErrorKey, key}}));
    return PFValue();
  }
  return it->second;
}

void LSKFetchDevicePropertiesResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  coder.encodeValue(PFValue(valuesByPropertyKey_), kValuesKey);
}
