#include "LessonaryViewModelKit/foundation/preferences/LVMStoredSortDescriptor.h"

std::optional<LVMStoredSortDescriptor> LVMStoredSortDescriptor::descriptorWithKeyAscending(std::string_view key,
                                                                                       bool ascending) {
  if (key != LastModificationDateKey && key != DisplayNameKey) return std::nullopt;
  return LVMStoredSortDescriptor(std::string(key), ascending);
}

PFValue LVMStoredSortDescriptor::propertyListValue() const {
  return PFValue(PFValue::Dictionary{{"key", PFValue(key_)}, {"ascending", PFValue(ascending_)}});
}

std::optional<LVMStoredSortDescriptor> LVMStoredSortDescriptor::descriptorWithPropertyListValue(const PFValue& value) {
  const PFValue::Dictionary* entries = value.dictionaryValue();
  if (!entries || entries->size() != 2) return std::nullopt;
  auto key = entries->find("key");
  auto ascending = entries->find("ascending");
  if (key == entries->end() || ascending == entries->end() || !key->second.stringValue()) return std::nullopt;
  const std::optional<bool> isAscending = ascending->second.boolValue();
  if (!isAscending) return std::nullopt;
  return descriptorWithKeyAscending(*key->second.stringValue(), *isAscending);
}
