#pragma once
// The result of an ordering comparison, with the platform's raw values.

enum class PFComparisonResult { Ascending = -1, Same = 0, Descending = 1 };

// Ascending when a < b, Descending when a > b, else Same.
template <class T>
constexpr PFComparisonResult PFCompareOrdered(const T& a, const T& b) {
  return a < b ? PFComparisonResult::Ascending : (b < a ? PFComparisonResult::Descending : PFComparisonResult::Same);
}

constexpr PFComparisonResult PFReversedComparison(PFComparisonResult r) {
  return static_cast<PFComparisonResult>(-static_cast<int>(r));
}
