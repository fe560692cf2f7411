#pragma once
// Reals read from outside (a file, a peer) may be any double; converting one
// outside an integer's range is undefined behaviour. These are the checked
// conversions every decoder uses.

#include <cstdint>
#include <optional>

#include "platform/foundation/PFDate.h"

// A real cut toward zero to an integer: nothing for NaN, the infinities and
// reals outside the range of std::int64_t.
std::optional<std::int64_t> PFInt64ByTruncatingReal(double real);

// The date's Unix time held to about ±3 million years (NaN as the epoch), so
// that its whole seconds or milliseconds fit an integer.
double PFBoundedTimeIntervalSince1970(PFDate date);
