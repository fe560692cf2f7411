#pragma once
// An object store in the user-defaults store: each value's archive directly
// under its key. With a key-storage key the store also keeps the list of its
// keys there; without one it keeps none and lists no keys.

#include <memory>
#include <optional>

#include "MentorixKit/core/storage/MXKObjectStoring.h"
#include "platform/foundation/PFObject.h"

class MXKUserDefaultsPrimitives;

class MXKUserDefaultsObjectStore : public PFObject, public MXKObjectStoring {
 public:
  // Takes the user-defaults primitives of the installed primitives once, now.
  MXKUserDefaultsObjectStore();
  explicit MXKUserDefaultsObjectStore(std::optional<std::string> keyStorageKey);

  PFValue storedValueForKeyOfClasses(const std::string& key, const PFAllowedClasses& classes,
                                     PFErrorRef* error) override;
  [[nodiscard]] bool setStoredValueForKey(const PFValue& value, const std::string& key, PFErrorRef* error) override;
  [[nodiscard]] bool removeStoredValueForKey(const std::string& key, PFErrorRef* error) override;
  [[nodiscard]] std::optional<std::set<std::string>> allKeys(PFErrorRef* error) override;

 private:
  std::set<std::string> storedKeyList() const;
  void storeKeyList(const std::set<std::string>& keys);

  std::optional<std::string> keyStorageKey_;
  std::shared_ptr<MXKUserDefaultsPrimitives> userDefaults_;
};
