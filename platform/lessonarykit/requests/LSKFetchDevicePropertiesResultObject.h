#pragma once
// The properties a student device reports, by key. A null value stands for
// a property the device has no value for. Each entry is checked against
// LSKDevice's property table, on decoding too: an archive with an unknown
// key or a value of the wrong kind fails to decode, naming the key.

#include <string>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"
#include "platform/kestrix/KXTTaskResultObject.h"

class LSKFetchDevicePropertiesResultObject : public KXTTaskResultObject {
 public:
  LSKFetchDevicePropertiesResultObject() = default;
  explicit LSKFetchDevicePropertiesResultObject(PFCoder& coder);

  const PFValue::Dictionary& valuesByPropertyKey() const { return valuesByPropertyKey_; }
  // Refuses (LSK error 2 naming the key) a key that is not a device property
  // or a value of the wrong kind; nothing is changed then.
  [[nodiscard]] bool setValueForPropertyKey(const PFValue& value, const std::string& key, PFErrorRef* error = nullptr);
  // The value reported under `key` (null for "no value"); LSK error 12
  // naming the key when the answer does not carry it.
  PFValue valueForPropertyKey(const std::string& key, PFErrorRef* error = nullptr) const;

  void encodeWithCoder(PFCoder& coder) const override;

 private:
  PFValue::Dictionary valuesByPropertyKey_;
};
