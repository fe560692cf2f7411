#pragma once
// The timers handed out by the timer primitives. Seconds as doubles; main
// thread only. A timer holds its delegate weakly; a missing delegate is not
// told anything.

#include <cfloat>
#include <cmath>
#include <memory>

#include "MentorixKit/core/observation/MXKResumable.h"
#include "MentorixKit/core/observation/MXKSuspendable.h"
#include "MentorixKit/core/timers/MXKTimerDelegate.h"

class MXKTimer : public MXKResumable, public MXKSuspendable {
 public:
  virtual std::shared_ptr<MXKTimerDelegate> delegate() const = 0;
  virtual void setDelegate(const std::shared_ptr<MXKTimerDelegate>& delegate) = 0;
  virtual bool isSuspended() const = 0;
  virtual bool isInvalidated() const = 0;
  virtual bool isCompleted() const = 0;
  virtual double duration() const = 0;
  virtual void setDuration(double duration) = 0;
  virtual double timeElapsed() const = 0;
  virtual void setTimeElapsed(double timeElapsed) = 0;
  virtual double timeRemaining() const = 0;
  virtual void invalidate() = 0;
};

// Setters treat a new value this close to the current one as unchanged.
inline bool MXKTimerValueUnchanged(double a, double b) { return std::fabs(a - b) <= DBL_EPSILON; }

// Whole firing intervals in `quotient` (a duration divided by a firing rate):
// a quotient within rounding error of a whole number counts as that number
// (0.3 / 0.1 is 3, not 2.9999999999999996), anything else is rounded down.
inline bool MXKIsWholeQuotient(double quotient) {
  return std::isfinite(quotient) &&
         std::fabs(quotient - std::round(quotient)) <= 4 * DBL_EPSILON * std::fmax(1.0, std::fabs(quotient));
}
inline long long MXKWholeIntervals(double quotient) {
  return static_cast<long long>(MXKIsWholeQuotient(quotient) ? std::round(quotient) : std::floor(quotient));
}
