/*
 * Writes optional fields, numbers and identifier-keyed maps into a coder and reads them back.
 * Scalars and string lists are read leniently: a number that converts to nothing usable counts as
 * missing, and a list member that is not a string is dropped. The keyed array is read strictly,
 * with a bad shape recorded on the coder. identifierKeyedArray and forEachIdentifierKeyedEntry
 * share one layout, so a change to it has to be made in both.
 */
#include "MentorixKit/catalog/MXKCatalogCoding.h"

#include <string>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFRealConversion.h"

namespace mxk_catalog_coding {

void encodeOptionalString(PFCoder& coder, const std::optional<std::string>& value, std::string_view key) {
  if (value) coder.encodeValue(PFValue(*value), key);
}

void encodeOptionalData(PFCoder& coder, const std::optional<PFData>& value, std::string_view key) {
  if (value) coder.encodeValue(PFValue(*value), key);
}

void encodeOptionalStrings(PFCoder& coder, const std::optional<std::vector<std::string>>& value,
                           std::string_view key) {
  // Only an absent list is skipped; a present but empty one is still encoded, which keeps the two
  // apart.
  if (!value) return;
  PFValue::Array array(value->begin(), value->end());
  coder.encodeValue(PFValue(std::move(array)), key);
}

void encodeNumber(PFCoder& coder, const PFValue& number, std::string_view key) { coder.encodeValue(number, key); }

std::optional<bool> decodeFlag(PFCoder& coder, std::string_view key) {
  PFValue number = coder.decodeNumberForKey(key);
  if (number.isNull()) return std::nullopt;
  // The kinds are tried in turn: a number that holds no flag is true when it differs from zero, so
  // 2 or 0.5 gives true and 0 gives false.
  if (auto flag = number.boolValue()) return flag;
  if (auto integer = number.integerValue()) return *integer != 0;
  if (auto real = number.realValue()) return *real != 0.0;
  return std::nullopt;
}

std::optional<std::int64_t> decodeInteger(PFCoder& coder, std::string_view key) {
  PFValue number = coder.decodeNumberForKey(key);
  if (number.isNull()) return std::nullopt;
  if (auto integer = number.integerValue()) return integer;
  if (auto flag = number.boolValue()) return *flag ? 1 : 0;
  // A real out of range (or NaN) is no integer: read as missing.
  if (auto real = number.realValue()) return PFInt64ByTruncatingReal(*real);
  return std::nullopt;
}

std::optional<std::vector<std::string>> decodeStrings(PFCoder& coder, std::string_view key) {
  auto array = coder.decodeArrayOfClasses({PFStringClassName}, key);
  if (!array) return std::nullopt;
  std::vector<std::string> strings;
  strings.reserve(array->size());
  for (const PFValue& member : *array) {
    if (const std::string* s = member.stringValue()) strings.push_back(*s);
  }
  return strings;
}

PFValue identifierKeyedArray(const std::vector<std::pair<FWFControlGroupIdentifierRef, PFValue>>& entries) {
  PFValue::Array array;
  array.reserve(entries.size() * 2);
  for (const auto& [identifier, value] : entries) {
    array.emplace_back(identifier);
    array.push_back(value);
  }
  return PFValue(std::move(array));
}

// A null value succeeds without calling body. Entries are handed over while reading: with a bad
// key at index 4, body has already run for the pairs at 0 and 2, so a false result can follow
// entries already delivered.
bool forEachIdentifierKeyedEntry(PFCoder& coder, const PFValue& value, std::string_view key,
                                 const std::function<void(const FWFControlGroupIdentifierRef&, const PFValue&)>& body) {
  if (value.isNull()) return true;
  const PFValue::Array* array = value.arrayValue();
  auto fail = [&](const char* what) {
    coder.failWithError(PFError::errorWithDomain(
        PFCocoaErrorDomain, PFCoderReadCorruptError,
        {{PFLocalizedDescriptionKey, PFFormat("The entry for \"%@\" is %@.", std::string(key), what)}}));
    return false;
  };
  if (!array) return fail("not an identifier-keyed array");
  // The even count is what keeps the i + 1 read below inside the array.
  if (array->size() % 2 != 0) return fail("an array with a key that has no value");
  for (std::size_t i = 0; i < array->size(); i += 2) {
    auto identifier = (*array)[i].objectAs<FWFControlGroupIdentifier>();
    if (!identifier) return fail("keyed by something other than a class identifier");
    body(identifier, (*array)[i + 1]);
  }
  return true;
}

}  // namespace mxk_catalog_coding

