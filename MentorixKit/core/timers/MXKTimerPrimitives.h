#pragma once
// The factory of the library's timers. Every timer it makes is new, not yet
// resumed, and owned by the caller.

#include <functional>
#include <memory>

class MXKTimer;

class MXKTimerPrimitives {
 public:
  virtual ~MXKTimerPrimitives() = default;
  virtual std::shared_ptr<MXKTimer> makeTimerWithDurationRepeatsFireHandler(double duration, bool repeats,
                                                                          std::function<void()> fireHandler) = 0;
  virtual std::shared_ptr<MXKTimer> makeContinuouslyFiringTimerWithDurationFiringRateCompletionHandler(
      double duration, double firingRate, std::function<void()> completionHandler) = 0;
  virtual std::shared_ptr<MXKTimer> makeEndlesslyFiringTimerWithFiringRateInvalidationHandler(
      double firingRate, std::function<void()> invalidationHandler) = 0;
};
