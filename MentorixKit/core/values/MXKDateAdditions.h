#pragma once
// Small date helpers of the date range.

#include <optional>

#include "platform/foundation/PFDate.h"

// `b` when `a` is missing; otherwise the earlier (MXKMinDate) or later
// (MXKMaxDate) of the two, `a` when they are equal.
inline std::optional<PFDate> MXKMinDate(std::optional<PFDate> a, std::optional<PFDate> b) {
  if (!a) return b;
  if (!b) return a;
  return *b < *a ? b : a;
}
inline std::optional<PFDate> MXKMaxDate(std::optional<PFDate> a, std::optional<PFDate> b) {
  if (!a) return b;
  if (!b) return a;
  return *b > *a ? b : a;
}

inline PFDate mxk_incrementedDate(PFDate date) { return date.dateByAddingTimeInterval(0.1); }
inline PFDate mxk_decrementedDate(PFDate date) { return date.dateByAddingTimeInterval(-0.1); }
