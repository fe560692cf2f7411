#pragma once
// The user-defaults store as the library sees it. A null value is "nothing".

#include <string_view>

#include "platform/foundation/PFValue.h"

class MXKUserDefaultsPrimitives {
 public:
  virtual ~MXKUserDefaultsPrimitives() = default;
  virtual PFValue objectForKey(std::string_view key) = 0;
  // Setting null removes the stored value, so a registered default answers again.
  virtual void setObjectForKey(const PFValue& object, std::string_view key) = 0;
  virtual void registerDefaults(const PFValue::Dictionary& defaults) = 0;
};
