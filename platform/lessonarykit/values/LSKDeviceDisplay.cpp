/*
 * Keeps one display as the dictionary it was given or built from, and looks an entry up on each
 * getter call, so nothing is checked when the object is made.
 */
#include "platform/lessonarykit/values/LSKDeviceDisplay.h"

namespace {
constexpr const char* kOrientationKey = "Orientation";
constexpr const char* kWidthKey = "Width";
constexpr const char* kHeightKey = "Height";
constexpr const char* kPrimaryKey = "Primary";

const PFValue& entry(const PFValue::Dictionary& dictionary, const char* key) {
  // Returned by reference for a missing key, so it has to outlive the call; hence static.
  static const PFValue null;
  auto it = dictionary.find(key);
  return it == dictionary.end() ? null : it->second;
}
}  // namespace

LSKDeviceDisplay::LSKDeviceDisplay(PFValue::Dictionary dictionaryRepresentation)
    : dictionary_(std::move(dictionaryRepresentation)) {}

LSKDeviceDisplay::LSKDeviceDisplay(std::int64_t orientation, double width, double height, bool primary)
    : dictionary_{{kOrientationKey, orientation}, {kWidthKey, width}, {kHeightKey, height}, {kPrimaryKey, primary}} {}

std::int64_t LSKDeviceDisplay::orientation() const {
  // The kind is tested before the result of integerValue() is dereferenced; a missing or mistyped
  // entry takes the 0 branch instead.
  const PFValue& value = entry(dictionary_, kOrientationKey);
  return value.isInteger() ? *value.integerValue() : 0;
}

double LSKDeviceDisplay::width() const { return entry(dictionary_, kWidthKey).realValue().value_or(0.0); }
double LSKDeviceDisplay::height() const { return entry(dictionary_, kHeightKey).realValue().value_or(0.0); }
bool LSKDeviceDisplay::isPrimary() const {
  const PFValue& value = entry(dictionary_, kPrimaryKey);
  return value.isBool() && *value.boolValue();
}
