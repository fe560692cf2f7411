#pragma once
// Error 6 ("The provided configuration was invalid.") of a value read from
// the school's configuration profile: the key at fault and the value in
// which it was found.

#include <string>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"

inline constexpr const char* MXKInvalidConfigurationErrorKey = "InvalidConfiguration";

PFErrorRef MXKInvalidConfigurationError(const std::string& key, const PFValue& configuration);
