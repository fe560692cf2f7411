#include "platform/foundation/PFRealConversion.h"

#include <cmath>

std::optional<std::int64_t> PFInt64ByTruncatingReal(double real) {
  // -2^63 is exact as a double; 2^63 is the first real past the top.
  constexpr double kLimit = 9223372036854775808.0;
  const double cut = std::trunc(real);
  if (!(cut >= -kLimit && cut < kLimit)) return std::nullopt;
  return static_cast<std::int64_t>(cut);
}

double PFBoundedTimeIntervalSince1970(PFDate date) {
  constexpr double kBound = 1e14;
  const double unix = date.timeIntervalSince1970();
  if (std::isnan(unix)) return 0.0;
  return std::fmax(-kBound, std::fmin(kBound, unix));
}
