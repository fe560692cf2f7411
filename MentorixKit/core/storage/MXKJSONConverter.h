#pragma once
// Best-effort JSON: turns any value (dates, data, sets, UUIDs, URLs, objects)
// into one the JSON writer accepts, and writes it as text. Writer failures are
// logged and give no string.

#include <optional>
#include <string>

#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFJSON.h"
#include "platform/foundation/PFValue.h"

class MXKJSONConverter {
 public:
  // Valid JSON, numbers and null stay as they are; dictionaries and arrays
  // are converted member by member; a set becomes an array sorted ascending
  // (values of different kinds ordered by kind); anything else becomes
  // stringForObject.
  static PFValue bestEffortJSONObjectForObject(const PFValue& object);
  static PFValue::Array JSONArrayForArray(const PFValue::Array& array);
  static PFValue::Dictionary JSONDictionaryForDictionary(const PFValue::Dictionary& dictionary);
  // Strings as they are, dates in GMT, data as base64, numbers as their
  // text, anything else as its description.
  static std::string stringForObject(const PFValue& object);
  // "2021-03-04T05:06:07Z": GMT, whole seconds.
  static std::string stringForDate(PFDate date);
};

// Options 11: pretty printed, sorted keys, slashes unescaped.
inline constexpr unsigned MXKDefaultJSONWritingOptions =
    PFJSONWritingPrettyPrinted | PFJSONWritingSortedKeys | PFJSONWritingWithoutEscapingSlashes;

// The best-effort conversion of the receiver, written with `options`.
std::optional<std::string> mxk_JSONRepresentationWithOptions(const PFValue::Array& array, unsigned options);
std::optional<std::string> mxk_JSONRepresentationWithOptions(const PFValue::Dictionary& dictionary, unsigned options);
inline std::optional<std::string> mxk_JSONRepresentation(const PFValue::Array& array) {
  return mxk_JSONRepresentationWithOptions(array, MXKDefaultJSONWritingOptions);
}
inline std::optional<std::string> mxk_JSONRepresentation(const PFValue::Dictionary& dictionary) {
  return mxk_JSONRepresentationWithOptions(dictionary, MXKDefaultJSONWritingOptions);
}
// The dictionary written unchanged: it must already be JSON-compatible
// (otherwise the failure is logged and there is no string).
std::optional<std::string> mxk_JSONStringWithPrettyPrintingSortKeys(const PFValue::Dictionary& dictionary,
                                                                   PFJSONLayout layout);
inline std::optional<std::string> mxk_JSONString(const PFValue::Dictionary& dictionary) {
  return mxk_JSONStringWithPrettyPrintingSortKeys(dictionary, {});
}
