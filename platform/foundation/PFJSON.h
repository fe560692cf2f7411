#pragma once
// JSON text to and from PFValue. JSON values are null, booleans, numbers
// (integers stay integers, reals stay reals), strings, arrays and
// dictionaries; anything else (data, dates, UUIDs, URLs, sets, objects,
// non-finite reals) can't be written. Invalid input is an error, never an
// exception.
//
// By default "/" is written "\/"; keys are always sorted (dictionaries are
// ordered). Integers past the signed 64-bit range read as reals; of repeated
// keys the last wins; nesting is bounded at 512.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"

// Reading options.
inline constexpr unsigned PFJSONReadingFragmentsAllowed = 4;  // the top level may be any value

// Writing options.
inline constexpr unsigned PFJSONWritingPrettyPrinted = 1;          // indented, one member per line
inline constexpr unsigned PFJSONWritingSortedKeys = 2;             // keys ascending (dictionaries always are)
inline constexpr unsigned PFJSONWritingFragmentsAllowed = 4;       // the top level may be any value
inline constexpr unsigned PFJSONWritingWithoutEscapingSlashes = 8;  // "/" rather than "\/"

// The layout choices of writers that take them by name,
// `{.prettyPrinting = true, .sortKeys = true}`, as writing options.
struct PFJSONLayout {
  bool prettyPrinting = false;
  bool sortKeys = false;
  unsigned writingOptions() const {
    return (prettyPrinting ? PFJSONWritingPrettyPrinted : 0u) | (sortKeys ? PFJSONWritingSortedKeys : 0u);
  }
};

// Codes in PFCocoaErrorDomain.
inline constexpr long PFJSONReadCorruptError = 3840;
inline constexpr long PFJSONWriteInvalidError = 3852;

class PFJSON {
 public:
  static std::optional<PFValue> parse(std::string_view text, unsigned options, PFErrorRef* error);
  static std::optional<PFValue> parse(const PFData& data, unsigned options, PFErrorRef* error);

  static std::optional<std::string> serialize(const PFValue& value, unsigned options, PFErrorRef* error);
  static std::optional<PFData> serializeData(const PFValue& value, unsigned options, PFErrorRef* error);

  // True when `value` is an array or a dictionary that can be written.
  static bool isValidJSONObject(const PFValue& value);

  // Deepest nesting of arrays and dictionaries read or written.
  static constexpr std::size_t kMaximumDepth = 512;
};
