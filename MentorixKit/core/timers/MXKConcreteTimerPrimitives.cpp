/*
 * Makes each timer class and hands it out as a plain MXKTimer, so callers see only the interface.
 */
#include "MentorixKit/core/timers/MXKConcreteTimerPrimitives.h"

#include "MentorixKit/core/timers/MXKBasicTimer.h"
#include "MentorixKit/core/timers/MXKContinuouslyFiringTimer.h"
#include "MentorixKit/core/timers/MXKEndlesslyFiringTimer.h"

std::shared_ptr<MXKTimer> MXKConcreteTimerPrimitives::makeTimerWithDurationRepeatsFireHandler(
    double duration, bool repeats, std::function<void()> fireHandler) {
  // Shared ownership is required of all these timers: they call weak_from_this to build their
  // callbacks, which yields a live reference only for an object owned by a std::shared_ptr.
  return std::make_shared<MXKBasicTimer>(duration, repeats, std::move(fireHandler));
}

std::shared_ptr<MXKTimer> MXKConcreteTimerPrimitives::makeContinuouslyFiringTimerWithDurationFiringRateCompletionHandler(
    double duration, double firingRate, std::function<void()> completionHandler) {
  return std::make_shared<MXKContinuouslyFiringTimer>(duration, firingRate, std::move(completionHandler));
}

std::shared_ptr<MXKTimer> MXKConcreteTimerPrimitives::makeEndlesslyFiringTimerWithFiringRateInvalidationHandler(
    double firingRate, std::function<void()> invalidationHandler) {
  return std::make_shared<MXKEndlesslyFiringTimer>(firingRate, std::move(invalidationHandler));
}
