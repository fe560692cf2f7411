/*
 * Stores objects as archived bytes, one user-defaults entry per key, and can keep an index of
 * those keys in one further entry. A write archives the value, sets the entry and then updates the
 * index; a removal clears the entry and takes the key out of the index. The index is read and
 * rewritten whole each time, with no lock around the two steps.
 */
#include "MentorixKit/core/storage/MXKUserDefaultsObjectStore.h"

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/storage/MXKObjectArchiving.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUserDefaultsPrimitives.h"

MXKUserDefaultsObjectStore::MXKUserDefaultsObjectStore() : MXKUserDefaultsObjectStore(std::nullopt) {}

MXKUserDefaultsObjectStore::MXKUserDefaultsObjectStore(std::optional<std::string> keyStorageKey)
    : keyStorageKey_(std::move(keyStorageKey)), userDefaults_(MXK::P()->userDefaults()) {}

PFValue MXKUserDefaultsObjectStore::storedValueForKeyOfClasses(const std::string& key,
                                                               const PFAllowedClasses& classes, PFErrorRef* error) {
  if (!userDefaults_) return PFValue();
  const PFValue stored = userDefaults_->objectForKey(key);
  // An entry that is absent or is not data goes on as nullopt, leaving the answer for it to the
  // archiving helper.
  const PFData* data = stored.dataValue();
  return MXKStoredValueFromArchivedData(data ? std::optional<PFData>(*data) : std::nullopt, classes, error);
}

bool MXKUserDefaultsObjectStore::setStoredValueForKey(const PFValue& value, const std::string& key,
                                                      PFErrorRef* error) {
  // Null is not archived: storing it removes the entry, which also takes the key out of the index.
  if (value.isNull()) return removeStoredValueForKey(key, error);
  auto data = MXKArchivedDataForStoredValue(value, error);
  if (!data) return false;
  // Archiving comes before this test, so a value that cannot be archived fails even when there are
  // no user defaults to write to.
  if (!userDefaults_) return true;
  userDefaults_->setObjectForKey(*data, key);
  if (keyStorageKey_) {
    // The set makes a second write of the same key leave the index as it was.
    auto keys = storedKeyList();
    keys.insert(key);
    storeKeyList(keys);
  }
  return true;
}

bool MXKUserDefaultsObjectStore::removeStoredValueForKey(const std::string& key, PFErrorRef*) {
  if (!userDefaults_) return true;
  userDefaults_->setObjectForKey(PFValue(), key);
  if (keyStorageKey_) {
    auto keys = storedKeyList();
    keys.erase(key);
    storeKeyList(keys);
  }
  return true;
}

std::optional<std::set<std::string>> MXKUserDefaultsObjectStore::allKeys(PFErrorRef*) {
  // Nullopt means that no index is kept; an empty set means that one is kept and has no keys.
  if (!keyStorageKey_) return std::nullopt;
  return storedKeyList();
}

// The list is kept as an array of strings (the user-defaults store holds
// property-list values only); anything else reads as no keys.
std::set<std::string> MXKUserDefaultsObjectStore::storedKeyList() const {
  std::set<std::string> keys;
  if (!userDefaults_) return keys;
  const PFValue stored = userDefaults_->objectForKey(*keyStorageKey_);
  const auto* array = stored.arrayValue();
  if (!array) return keys;
  for (const auto& member : *array) {
    const auto* text = member.stringValue();
    // One member that is not a string voids the whole list: ["a", 1] reads as no keys, not as "a".
    if (!text) return {};
    keys.insert(*text);
  }
  return keys;
}

// Callers must have checked both userDefaults_ and keyStorageKey_, as both are dereferenced here
// untested. An empty set clears the entry instead of storing an empty array.
void MXKUserDefaultsObjectStore::storeKeyList(const std::set<std::string>& keys) {
  if (keys.empty()) {
    userDefaults_->setObjectForKey(PFValue(), *keyStorageKey_);
    return;
  }
  PFValue::Array array(keys.begin(), keys.end());
  userDefaults_->setObjectForKey(PFValue(std::move(array)), *keyStorageKey_);
}
