/*
 * Supplies the equality, hash and merging of objects that retain a dictionary, and the typed
 * readers the model classes share. A reader looks its key up through one helper, then either asks
 * the value for its type or passes it to an MXKNumber converter, so the conversion rules sit in
 * one place. A missing key and a wrong type look the same to the caller.
 */
#include "MentorixKit/agenda_model/MXKDictionaryCodableObject.h"

#include <cmath>
#include <functional>
#include <limits>

#include "platform/foundation/PFCoder.h"

PF_REGISTER_ABSTRACT_CLASS(MXKDictionaryCodableObject, PFObject);

void MXKDictionaryCodableObject::mergeDictionaryWithDictionaryFromObject(const MXKDictionaryCodableObject& other) {
  // Entries are added or replaced but never removed: {a:1, b:2} merged with {b:3, c:4} becomes
  // {a:1, b:3, c:4}.
  for (const auto& [key, value] : other.cachedDictionary_) cachedDictionary_.insert_or_assign(key, value);
}

bool MXKDictionaryCodableObject::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  if (other.className() != className()) return false;
  auto* object = dynamic_cast<const MXKDictionaryCodableObject*>(&other);
  return object && object->cachedDictionary_ == cachedDictionary_;
}

// Covers the same dictionary that isEqual compares; a subclass that compares its own fields must
// override both together.
std::size_t MXKDictionaryCodableObject::hash() const { return PFValue(cachedDictionary_).hash(); }

bool MXKDictionaryCodableObject::isKindEitherDirection(const PFObject& other) const {
  const std::string mine = className();
  const std::string theirs = other.className();
  // Asking both ways keeps the test symmetric: a class and its subclass match from either side,
  // while two sibling classes do not.
  return mine == theirs || other.isKindOfClass(mine) || isKindOfClass(theirs);
}

namespace {

// The result points into the caller's dictionary, so it must not outlive that dictionary or the
// entry.
const PFValue* member(const PFValue::Dictionary& dictionary, const char* key) {
  auto it = dictionary.find(key);
  return it == dictionary.end() ? nullptr : &it->second;
}

}  // namespace

const std::string* MXKDictionaryString(const PFValue::Dictionary& dictionary, const char* key) {
  auto* value = member(dictionary, key);
  return value ? value->stringValue() : nullptr;
}

const PFData* MXKDictionaryData(const PFValue::Dictionary& dictionary, const char* key) {
  auto* value = member(dictionary, key);
  return value ? value->dataValue() : nullptr;
}

const PFValue::Dictionary* MXKDictionaryDictionary(const PFValue::Dictionary& dictionary, const char* key) {
  auto* value = member(dictionary, key);
  return value ? value->dictionaryValue() : nullptr;
}

const PFValue::Array* MXKDictionaryArray(const PFValue::Dictionary& dictionary, const char* key) {
  auto* value = member(dictionary, key);
  return value ? value->arrayValue() : nullptr;
}

std::optional<std::vector<std::string>> MXKDictionaryStringArray(const PFValue::Dictionary& dictionary,
                                                                 const char* key) {
  auto* array = MXKDictionaryArray(dictionary, key);
  if (!array) return std::nullopt;
  std::vector<std::string> strings;
  strings.reserve(array->size());
  for (const auto& element : *array) {
    auto* text = element.stringValue();
    // One element that is not a string refuses the whole array, while an empty array gives an
    // empty vector and not nullopt.
    if (!text) return std::nullopt;
    strings.push_back(*text);
  }
  return strings;
}

bool MXKDictionaryHasNumber(const PFValue::Dictionary& dictionary, const char* key) {
  auto* value = member(dictionary, key);
  // Nothing is converted here, so a real too large for MXKDictionarySigned still answers true.
  return value && (value->isNumber() || value->isBool());
}

std::optional<std::uint64_t> MXKNumberUnsigned(const PFValue& number) {
  if (auto flag = number.boolValue()) return *flag ? 1 : 0;
  if (number.isInteger()) {
    auto value = *number.integerValue();
    // A bare cast would wrap -2 to 18446744073709551614; here every negative integer gives the one
    // largest value, 18446744073709551615.
    return value < 0 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(value);
  }
  if (number.isReal()) {
    double value = *number.realValue();
    // The bound is 2^64 itself, because a double cannot hold 2^64 - 1 exactly. Casting a value
    // outside the range is undefined, so the test must precede the cast. The sign is tested before
    // the fraction is cut: -0.5 gives the largest value, while 3.9 gives 3.
    if (!std::isfinite(value) || value < 0 || value >= 18446744073709551616.0)
      return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
  }
  return std::nullopt;
}

std::optional<std::int64_t> MXKNumberSigned(const PFValue& number) {
  if (auto flag = number.boolValue()) return *flag ? 1 : 0;
  if (number.isInteger()) return number.integerValue();
  if (number.isReal()) {
    double value = *number.realValue();
    // The two bounds differ on purpose: -2^63 is a valid result and passes, while 2^63 is one past
    // the largest and is refused.
    if (!std::isfinite(value) || value < -9223372036854775808.0 || value >= 9223372036854775808.0)
      return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  return std::nullopt;
}

std::optional<bool> MXKNumberBool(const PFValue& number) {
  if (auto flag = number.boolValue()) return flag;
  // The comparison is made before any cutting, so 0.5 is true here although MXKNumberSigned turns
  // it into 0.
  if (auto real = number.realValue()) return *real != 0;
  return std::nullopt;
}

std::optional<std::uint64_t> MXKDictionaryUnsigned(const PFValue::Dictionary& dictionary, const char* key) {
  auto* value = member(dictionary, key);
  return value ? MXKNumberUnsigned(*value) : std::nullopt;
}

std::optional<std::int64_t> MXKDictionarySigned(const PFValue::Dictionary& dictionary, const char* key) {
  auto* value = member(dictionary, key);
  return value ? MXKNumberSigned(*value) : std::nullopt;
}

std::optional<bool> MXKDictionaryBool(const PFValue::Dictionary& dictionary, const char* key) {
  auto* value = member(dictionary, key);
  return value ? MXKNumberBool(*value) : std::nullopt;
}

std::string MXKModelDescription(const std::string& className,
                                const std::vector<std::pair<std::string, std::string>>& properties) {
  // Names and values go in without quoting or escaping, so the text is for reading and not for
  // parsing; an empty list gives "<Class: >".
  std::string text = "<" + className + ": ";
  bool first = true;
  for (const auto& [name, value] : properties) {
    if (!first) text += ", ";
    first = false;
    text += name + "=" + value;
  }
  return text + ">";
}

std::string MXKModelDescriptionOf(const PFObject* object) { return object ? object->description() : "(null)"; }

// The standard promises equal results only within one run of the program, so this hash must not be
// stored.
std::size_t MXKHashString(const std::string& text) { return std::hash<std::string>()(text); }
