/*
 * Two dates are stored and the length is worked out from them on demand. Both constructors pass
 * through one order check, and equal ends are allowed, giving a span of zero length.
 */
#pragma once
// A closed span of time between two dates.

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFDate.h"

class PFDateInterval {
 public:
  PFDateInterval(PFDate startDate, PFDate endDate) : start_(startDate), end_(endDate) {
    PF_ASSERT(startDate <= endDate, "Invalid parameter not satisfying: %@", "startDate <= endDate");
  }
  // A negative duration puts the end before the start and fails the assertion above.
  PFDateInterval(PFDate startDate, double duration) : PFDateInterval(startDate, startDate.dateByAddingTimeInterval(duration)) {}

  PFDate startDate() const { return start_; }
  PFDate endDate() const { return end_; }
  double duration() const { return end_.timeIntervalSinceDate(start_); }
  // Both ends included.
  bool containsDate(PFDate date) const { return start_ <= date && date <= end_; }

  bool operator==(const PFDateInterval&) const = default;

 private:
  PFDate start_;
  PFDate end_;
};
