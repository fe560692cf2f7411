#pragma once
// ISO 8601 date-times in GMT: "2024-05-01T12:00:00Z" and, with fractional
// seconds, "2024-05-01T12:00:00.123Z".

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/PFDate.h"

// Whole seconds (rounded down), or milliseconds with `fractionalSeconds`.
std::string PFISO8601StringFromDate(PFDate date, bool fractionalSeconds = false);

// Parses "YYYY-MM-DDTHH:MM:SS" with an optional fraction of 1 to 9 digits,
// ending in "Z" or a "+HH:MM"/"-HH:MM" offset. Nothing for anything else,
// including out-of-range fields (month 13, 30 February, hour 24).
std::optional<PFDate> PFDateFromISO8601String(std::string_view text);
