#pragma once
// Date helpers and the periods used for certificate rotation.

#include "platform/foundation/PFDate.h"

// One day in seconds.
inline constexpr double LSKDayInterval = 86400.0;
// Half a year (182.5 days) in seconds.
inline constexpr double LSKHalfYearInterval = 15768000.0;

// Whether the date lies before now (now itself is not in the past).
bool lsk_isInPast(PFDate date);
