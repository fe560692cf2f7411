/*
 * Declares the factory that answers the abstract timer requests with concrete timer classes.
 */
#pragma once
// The timer primitives: basic, continuously firing and endlessly firing timers.

#include "MentorixKit/core/timers/MXKTimerPrimitives.h"
#include "platform/foundation/PFObject.h"

class MXKConcreteTimerPrimitives : public PFObject, public MXKTimerPrimitives {
 public:
  std::shared_ptr<MXKTimer> makeTimerWithDurationRepeatsFireHandler(double duration, bool repeats,
                                                                  std::function<void()> fireHandler) override;
  // The timer's constructor asserts that `firingRate` is finite and above 0 and that it divides
  // `duration` evenly.
  std::shared_ptr<MXKTimer> makeContinuouslyFiringTimerWithDurationFiringRateCompletionHandler(
      double duration, double firingRate, std::function<void()> completionHandler) override;
  // `firingRate` must be finite and above 0, which the timer's constructor asserts.
  std::shared_ptr<MXKTimer> makeEndlesslyFiringTimerWithFiringRateInvalidationHandler(
      double firingRate, std::function<void()> invalidationHandler) override;
};
