#pragma once
// A ticker without end. Created suspended; `invalidate` (or releasing the
// timer) stops it and runs the invalidation handler once.

#include <functional>
#include <memory>

#include "MentorixKit/core/timers/MXKBasicTimer.h"
#include "MentorixKit/core/timers/MXKTimer.h"
#include "platform/foundation/PFObject.h"

class MXKEndlesslyFiringTimer : public PFObject, public MXKTimer {
 public:
  MXKEndlesslyFiringTimer(double firingRate, std::function<void()> invalidationHandler);
  MXKEndlesslyFiringTimer() = delete;
  ~MXKEndlesslyFiringTimer() override;

  double firingRate() const { return firingRate_; }

  std::shared_ptr<MXKTimerDelegate> delegate() const override { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<MXKTimerDelegate>& delegate) override { delegate_ = delegate; }
  bool isSuspended() const override;
  bool isInvalidated() const override { return invalidated_; }
  bool isCompleted() const override { return false; }
  double duration() const override;
  void setDuration(double) override {}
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

  // Kept apart from the handler so that a timer made without a handler can
  // still be stopped.
  bool invalidated_ = false;
  std::weak_ptr<MXKTimerDelegate> delegate_;
  std::function<void()> invalidationHandler_;
  double firingRate_;
  long long currentInterval_ = 0;
  mutable std::shared_ptr<MXKBasicTimer> repeatingTimer_;
};
