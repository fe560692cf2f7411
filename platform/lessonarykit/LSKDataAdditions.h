#pragma once
// Data helpers.

#include <string>

#include "platform/foundation/PFData.h"

// The bytes as lower-case hex digits, two per byte ("" for no bytes).
std::string lsk_hexString(const PFData& data);

// Whether the bytes begin with the PNG signature and hold more than it.
bool lsk_isPNGData(const PFData& data);
// Whether the bytes begin with a JPEG start-of-image marker and hold more than it.
bool lsk_isJPEGData(const PFData& data);
