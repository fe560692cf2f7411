#pragma once
// One display of a student device, read from the dictionary the device
// reports under LSKDevice's "displays": "Orientation" (the interface
// orientation shown on it, a number), "Width" and "Height" (points) and
// "Primary" (a flag). Absent or mistyped entries read as 0 or NO.

#include <cstdint>

#include "platform/foundation/PFValue.h"

class LSKDeviceDisplay {
 public:
  explicit LSKDeviceDisplay(PFValue::Dictionary dictionaryRepresentation);
  LSKDeviceDisplay(std::int64_t orientation, double width, double height, bool primary);

  const PFValue::Dictionary& dictionaryRepresentation() const { return dictionary_; }
  std::int64_t orientation() const;
  double width() const;
  double height() const;
  bool isPrimary() const;

 private:
  PFValue::Dictionary dictionary_;
};
