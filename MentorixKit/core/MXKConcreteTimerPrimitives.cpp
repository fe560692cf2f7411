#include "MentorixKit/core/MXKConcreteTimerPrimitives.h"

#include "platform/foundation/PFAssert.h"

// The timer classes are not part of the library yet; asking for one is a
// programming error rather than a silent timer that never fires.
std::shared_ptr<MXKTimer> MXKConcreteTimerPrimitives::makeTimerWithDurationRepeatsFireHandler(
    double, bool, std::function<void()>) {
  PFFatal(PFFormat("%@ is unavailable for %@", __func__, className()));
}

std::shared_ptr<MXKTimer> MXKConcreteTimerPrimitives::makeContinuouslyFiringTimerWithDurationFiringRateCompletionHandler(
    double, double, std::function<void()>) {
  PFFatal(PFFormat("%@ is unavailable for %@", __func__, className()));
}

std::shared_ptr<MXKTimer> MXKConcreteTimerPrimitives::makeEndlesslyFiringTimerWithFiringRateInvalidationHandler(
    double, std::function<void()>) {
  PFFatal(PFFormat("%@ is unavailable for %@", __func__, className()));
}
