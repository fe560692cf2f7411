#pragma once
// An object store in memory. Values are archived on write and unarchived on
// every read, so a reader never shares an object with the writer.

#include <map>

#include "MentorixKit/core/storage/MXKObjectStoring.h"
#include "platform/foundation/PFObject.h"

class MXKInMemoryObjectStore : public PFObject, public MXKObjectStoring {
 public:
  MXKInMemoryObjectStore() = default;

  PFValue storedValueForKeyOfClasses(const std::string& key, const PFAllowedClasses& classes,
                                     PFErrorRef* error) override;
  // Fails only when the value cannot be archived.
  [[nodiscard]] bool setStoredValueForKey(const PFValue& value, const std::string& key, PFErrorRef* error) override;
  [[nodiscard]] bool removeStoredValueForKey(const std::string& key, PFErrorRef* error) override;
  [[nodiscard]] std::optional<std::set<std::string>> allKeys(PFErrorRef* error) override;

 private:
  std::map<std::string, PFData, std::less<>> archives_;
};
