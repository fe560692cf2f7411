#pragma once
// A countdown of a fixed duration that ticks once per firing interval and runs
// its completion handler once the last tick has come. Created suspended;
// releasing it invalidates it (without the completion handler).

#include <functional>
#include <memory>

#include "MentorixKit/core/timers/MXKBasicTimer.h"
#include "MentorixKit/core/timers/MXKTimer.h"
#include "platform/foundation/PFObject.h"

class MXKContinuouslyFiringTimer : public PFObject, public MXKTimer {
 public:
  // `duration` must be a whole multiple of `firingRate` (fatal otherwise).
  MXKContinuouslyFiringTimer(double duration, double firingRate, std::function<void()> completionHandler);
  ~MXKContinuouslyFiringTimer() override;

  double firingRate() const { return firingRate_; }

  std::shared_ptr<MXKTimerDelegate> delegate() const override { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<MXKTimerDelegate>& delegate) override { delegate_ = delegate; }
  bool isSuspended() const override;
  bool isInvalidated() const override { return invalidated_; }
  bool isCompleted() const override { return currentInterval_ >= expectedIntervals_; }
  double duration() const override { return duration_; }
  void setDuration(double duration) override;
  double timeElapsed() const override;
  // A non-finite time is ignored; a negative one counts as 0.
  void setTimeElapsed(double timeElapsed) override;
  double timeRemaining() const override;
  void resume() override;
  void suspend() override;
  void invalidate() override;

 private:
  MXKBasicTimer& repeatingTimer() const;
  void fireTimer();
  void timerDidFinish();

  bool invalidated_ = false;
  std::weak_ptr<MXKTimerDelegate> delegate_;
  double duration_;
  double firingRate_;
  std::function<void()> completionHandler_;
  long long expectedIntervals_;
  long long currentInterval_ = 0;
  mutable std::shared_ptr<MXKBasicTimer> repeatingTimer_;
};
