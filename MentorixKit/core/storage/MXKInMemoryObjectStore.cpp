/*
 * Keeps archives in a map and goes through the same archiving functions as the file store, so a
 * value that cannot be archived fails here too.
 */
#include "MentorixKit/core/storage/MXKInMemoryObjectStore.h"

#include "MentorixKit/core/storage/MXKObjectArchiving.h"

PFValue MXKInMemoryObjectStore::storedValueForKeyOfClasses(const std::string& key, const PFAllowedClasses& classes,
                                                           PFErrorRef* error) {
  auto found = archives_.find(key);
  // An unknown key gives null and leaves the error untouched.
  if (found == archives_.end()) return PFValue();
  return MXKStoredValueFromArchivedData(found->second, classes, error);
}

bool MXKInMemoryObjectStore::setStoredValueForKey(const PFValue& value, const std::string& key, PFErrorRef* error) {
  // Storing null removes the key, so allKeys never lists a key that was set to null.
  if (value.isNull()) return removeStoredValueForKey(key, error);
  auto data = MXKArchivedDataForStoredValue(value, error);
  // Leaves the earlier archive in place.
  if (!data) return false;
  archives_[key] = std::move(*data);
  return true;
}

bool MXKInMemoryObjectStore::removeStoredValueForKey(const std::string& key, PFErrorRef*) {
  archives_.erase(key);
  return true;
}

std::optional<std::set<std::string>> MXKInMemoryObjectStore::allKeys(PFErrorRef*) {
  std::set<std::string> keys;
  for (const auto& [key, data] : archives_) keys.insert(key);
  return keys;
}
