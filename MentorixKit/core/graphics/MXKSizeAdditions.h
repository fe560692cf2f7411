#pragma once
// The largest size: both sides the largest finite double.

#include <limits>

#include "platform/foundation/PFGeometry.h"

inline constexpr PFSize mxk_maxSize{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
