#pragma once
// Reading the values of an education configuration-profile payload. The
// payload is outside input: each reader answers nothing for a value of an
// unexpected kind, and its caller turns that into error 6 naming the key.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFValue.h"

// A list of strings, absent giving an empty list; nothing for another kind.
std::optional<std::vector<std::string>> mxk_profileStringList(const PFValue& value);

// The beacon value as a number: absent counts as 0, a string of digits as
// its number, anything else as nothing.
std::optional<std::int64_t> mxk_profileBeaconValue(const PFValue& value);

std::string mxk_profileLowercased(std::string text);

std::optional<std::string> mxk_profileOptionalString(const PFValue& value);
