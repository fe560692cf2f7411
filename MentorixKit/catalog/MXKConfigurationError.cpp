/*
 * Packs the faulty key and the value being read into the user info of an error with the
 * invalid-configuration code.
 */
#include "MentorixKit/catalog/MXKConfigurationError.h"

#include "MentorixKit/core/errors/MXKError.h"

PFErrorRef MXKInvalidConfigurationError(const std::string& key, const PFValue& configuration) {
  return MXKErrorWithCodeAndUserInfo(
      MXKErrorCodeInvalidConfiguration,
      PFValue::Dictionary{{MXKInvalidParameterErrorKey, PFValue(key)}, {MXKInvalidConfigurationErrorKey, configuration}});
}

