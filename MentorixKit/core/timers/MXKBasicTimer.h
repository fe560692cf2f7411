#pragma once
// A one-shot or repeating countdown on the main run loop that can be
// suspended, resumed, fast-forwarded and lengthened or shortened while it
// runs. Created suspended; releasing it invalidates it. Hold it with
// std::shared_ptr (the run-loop timer reaches it through a weak reference).

#include <functional>
#include <memory>

#include "MentorixKit/core/timers/MXKTimer.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"

class MXKBasicTimer : public PFObject, public MXKTimer {
 public:
  MXKBasicTimer(double duration, bool repeats, std::function<void()> fireHandler);
  ~MXKBasicTimer() override;

  bool repeats() const { return repeats_; }

  std::shared_ptr<MXKTimerDelegate> delegate() const override { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<MXKTimerDelegate>& delegate) override { delegate_ = delegate; }
  bool isSuspended() const override { return suspended_; }
  bool isInvalidated() const override { return invalidated_; }
  bool isCompleted() const override;
  double duration() const override { return duration_; }
  void setDuration(double duration) override;
  double timeElapsed() const override;
  void setTimeElapsed(double timeElapsed) override;
  double timeRemaining() const override;
  // Both do nothing on an invalidated timer.
  void resume() override;
  void suspend() override;
  void invalidate() override;

 private:
  void remakeTimerWithDuration(double seconds);
  void cancelTimer();
  void timerDidFinish();
  void fireOnce();

  bool repeats_;
  bool suspended_ = true;
  bool invalidated_ = false;
  std::weak_ptr<MXKTimerDelegate> delegate_;
  double duration_;
  std::function<void()> fireHandler_;
  PFCancelableRef backingTimer_;
  double fireDate_ = 0;  // run-loop clock time of the backing timer
  double timeRemainingAtSuspend_;
};
