#include "MentorixKit/core/storage/MXKObjectArchiving.h"

#include <cerrno>

#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"

namespace {

// The classes a value's archive names at its top: the plain value classes
// and the class of every object held there. Objects decode their own members
// with allow-lists of their own.
void addClassesOfValue(const PFValue& value, PFAllowedClasses& classes) {
  if (const auto* object = value.objectValue()) {
    if (*object) classes.push_back((*object)->className());
  } else if (const auto* array = value.arrayValue()) {
    for (const auto& member : *array) addClassesOfValue(member, classes);
  } else if (const auto* set = value.setValue()) {
    for (const auto& member : set->members) addClassesOfValue(member, classes);
  } else if (const auto* dictionary = value.dictionaryValue()) {
    for (const auto& [key, member] : *dictionary) addClassesOfValue(member, classes);
  }
}

}  // namespace

std::optional<PFData> MXKArchivedDataForStoredValue(const PFValue& value, PFErrorRef* error) {
  auto data = PFKeyedArchiver::archivedDataWithRootObject(value, error);
  if (!data) return std::nullopt;
  // What is stored must be readable by the store again: the reader's bounds
  // (size, objects, nesting, bytes decoded) hold for the writer too, or the
  // value would be written and then lost at the next read.
  PFAllowedClasses classes = PFPlainValueClasses();
  addClassesOfValue(value, classes);
  PFErrorRef readError;
  if (!PFKeyedUnarchiver::unarchiveValueOfClasses(classes, *data, &readError)) {
    PFValue::Dictionary info{
        {PFLocalizedDescriptionKey, PFValue(std::string("The value is larger than a store can read back, so it was not stored."))}};
    if (readError) info.emplace(PFUnderlyingErrorKey, PFErrorValue(readError));
    PFSetError(error, PFError::posixError(EFBIG, std::move(info)));
    return std::nullopt;
  }
  return data;
}

PFValue MXKStoredValueFromArchivedData(const std::optional<PFData>& data, const PFAllowedClasses& classes,
                                       PFErrorRef* error) {
  if (!data) return PFValue();
  auto value = PFKeyedUnarchiver::unarchiveValueOfClasses(classes, *data, error);
  return value ? *value : PFValue();
}
