/*
 * Turns values of many kinds into ones JSON can hold, and then into text.
 * bestEffortJSONObjectForObject handles containers through the array and dictionary methods, which
 * call it back for each element, and sends remaining leaves to stringForObject. The two functions
 * that take options convert before writing; the pretty-printing one passes its dictionary on
 * unconverted.
 */
#include "MentorixKit/core/storage/MXKJSONConverter.h"

#include <algorithm>

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFISO8601.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFSortDescriptor.h"

namespace {

// Empty text is treated like a failure and gives nothing, but only a real failure is logged.
std::optional<std::string> JSONStringRepresentation(const PFValue& object, unsigned options) {
  PFErrorRef error;
  std::optional<std::string> text = PFJSON::serialize(object, options, &error);
  if (!text) {
    mxk_lessonaryGeneral().error("Error encoding JSON data: %@",
                                 PFVerboseDescription(error, "the writer gave no reason"));
    return std::nullopt;
  }
  if (text->empty()) return std::nullopt;
  return text;
}

}  // namespace

PFValue MXKJSONConverter::bestEffortJSONObjectForObject(const PFValue& object) {
  if (object.isNull() || object.isNumber() || object.isBool() || PFJSON::isValidJSONObject(object)) return object;
  if (const auto* dictionary = object.dictionaryValue()) return JSONDictionaryForDictionary(*dictionary);
  if (const auto* array = object.arrayValue()) return JSONArrayForArray(*array);
  if (const auto* set = object.setValue()) {
    // JSON has no sets, so the members become an array. Sorting after conversion compares the
    // values that will be written, and makes their order follow from content. Members that become
    // equal, such as a date and the same date as a string, are both kept.
    PFValue::Array members = JSONArrayForArray(set->members);
    std::stable_sort(members.begin(), members.end(), [](const PFValue& a, const PFValue& b) {
      return PFCompareValues(a, b) == PFComparisonResult::Ascending;
    });
    return members;
  }
  return stringForObject(object);
}

PFValue::Array MXKJSONConverter::JSONArrayForArray(const PFValue::Array& array) {
  PFValue::Array result;
  result.reserve(array.size());
  for (const auto& element : array) result.push_back(bestEffortJSONObjectForObject(element));
  return result;
}

PFValue::Dictionary MXKJSONConverter::JSONDictionaryForDictionary(const PFValue::Dictionary& dictionary) {
  // Keys are strings already, so each keeps its place.
  PFValue::Dictionary result;
  for (const auto& [key, value] : dictionary) result.emplace(key, bestEffortJSONObjectForObject(value));
  return result;
}

// Numbers and booleans get here only by a direct call, since bestEffortJSONObjectForObject returns
// them as they are.
std::string MXKJSONConverter::stringForObject(const PFValue& object) {
  if (const auto* s = object.stringValue()) return *s;
  if (auto date = object.dateValue()) return stringForDate(*date);
  if (const auto* data = object.dataValue()) return PFBase64Encode(*data);
  if (auto b = object.boolValue()) return *b ? "1" : "0";
  if (object.isInteger()) return std::to_string(*object.integerValue());
  // Seventeen significant digits are enough to read back the same double, at the price of longer
  // text: 0.1 becomes 0.10000000000000001.
  if (object.isReal()) return PFFormat("%.17g", *object.realValue());
  if (auto uuid = object.uuidValue()) return uuid->UUIDString();
  if (const auto* url = object.urlValue()) return url->absoluteString();
  // A value may hold an object pointer that is null, so it is tested before description() is
  // called.
  if (const auto* o = object.objectValue()) return *o ? (*o)->description() : std::string("<null>");
  return object.description();
}

std::string MXKJSONConverter::stringForDate(PFDate date) { return PFISO8601StringFromDate(date, false); }

std::optional<std::string> mxk_JSONRepresentationWithOptions(const PFValue::Array& array, unsigned options) {
  return JSONStringRepresentation(MXKJSONConverter::JSONArrayForArray(array), options);
}

std::optional<std::string> mxk_JSONRepresentationWithOptions(const PFValue::Dictionary& dictionary, unsigned options) {
  return JSONStringRepresentation(MXKJSONConverter::JSONDictionaryForDictionary(dictionary), options);
}

std::optional<std::string> mxk_JSONStringWithPrettyPrintingSortKeys(const PFValue::Dictionary& dictionary,
                                                                   PFJSONLayout layout) {
  return JSONStringRepresentation(PFValue(dictionary), layout.writingOptions());
}
