/*
 * Converts loosely typed payload values into strict C++ types, checking the kind of each value
 * first so that a bad one gives an empty optional and not an exception.
 */
#include "MentorixKit/catalog/MXKProfilePayloadValues.h"

#include <algorithm>
#include <cctype>

std::optional<std::vector<std::string>> mxk_profileStringList(const PFValue& value) {
  if (value.isNull()) return std::vector<std::string>();
  const PFValue::Array* array = value.arrayValue();
  if (!array) return std::nullopt;
  std::vector<std::string> strings;
  strings.reserve(array->size());
  for (const PFValue& member : *array) {
    // One member of another kind rejects the whole list, not just that member.
    if (!member.isString()) return std::nullopt;
    strings.push_back(*member.stringValue());
  }
  return strings;
}

std::optional<std::int64_t> mxk_profileBeaconValue(const PFValue& value) {
  if (value.isNull()) return 0;
  if (auto integer = value.integerValue()) return integer;
  if (const std::string* text = value.stringValue()) {
    // Six digits at most keep stoll from overflowing. "000042" gives 42, while "-1", "" and
    // "1234567" give nothing. Values that are already integers pass without this limit.
    if (text->empty() || text->size() > 6 ||
        !std::all_of(text->begin(), text->end(), [](unsigned char c) { return std::isdigit(c); })) {
      return std::nullopt;
    }
    return std::stoll(*text);
  }
  return std::nullopt;
}

std::string mxk_profileLowercased(std::string text) {
  // Taking the character as unsigned matters: tolower is undefined for negative values other than
  // EOF.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::optional<std::string> mxk_profileOptionalString(const PFValue& value) {
  const std::string* s = value.stringValue();
  return s ? std::optional<std::string>(*s) : std::nullopt;
}
