#pragma once
// Data helpers.

#include <string>

#include "platform/foundation/PFData.h"

// The bytes as lower-case hex digits, two per byte ("" for no bytes).
std::string lsk_hexString(const PFData& data);
