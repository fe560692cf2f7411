#pragma once
// A persistent store of secure-coded values by string key. Values are kept
// in archived form and read back only as one of the allowed classes. A null
// value is "nothing": reading a missing key gives null, writing null removes
// the key.

#include <optional>
#include <set>
#include <string>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"

class MXKObjectStoring {
 public:
  virtual ~MXKObjectStoring() = default;
  virtual PFValue storedValueForKeyOfClasses(const std::string& key, const PFAllowedClasses& classes,
                                             PFErrorRef* error) = 0;
  [[nodiscard]] virtual bool setStoredValueForKey(const PFValue& value, const std::string& key, PFErrorRef* error) = 0;
  [[nodiscard]] virtual bool removeStoredValueForKey(const std::string& key, PFErrorRef* error) = 0;
  [[nodiscard]] virtual std::optional<std::set<std::string>> allKeys(PFErrorRef* error) = 0;
};
