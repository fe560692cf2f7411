/*
 * Counts down on the main run loop, keeping a fire date while running and a stored remainder while
 * suspended. resume schedules the remainder, suspend turns the fire date back into one, and a
 * setter suspends, edits the remainder and resumes a timer that was running. Expiry, or a setter
 * that moves the timer past its end, leads to timerDidFinish: a one-shot timer fires and
 * invalidates itself, a repeating one passes the fire to PFDispatchMain and starts a new period.
 */
#include "MentorixKit/core/timers/MXKBasicTimer.h"

#include "platform/foundation/PFRunLoop.h"

MXKBasicTimer::MXKBasicTimer(double duration, bool repeats, std::function<void()> fireHandler)
    : repeats_(repeats), duration_(duration), fireHandler_(std::move(fireHandler)), timeRemainingAtSuspend_(duration) {}

MXKBasicTimer::~MXKBasicTimer() { invalidate(); }

double MXKBasicTimer::timeRemaining() const {
  if (invalidated_) return 0;
  if (suspended_) return timeRemainingAtSuspend_;
  if (!backingTimer_) return 0;
  return fireDate_ - PFRunLoop::main().now();
}

double MXKBasicTimer::timeElapsed() const { return duration_ - timeRemaining(); }

// An invalidated timer also counts as completed, however much was left, because its timeRemaining
// is 0.
bool MXKBasicTimer::isCompleted() const { return timeElapsed() == duration_; }

void MXKBasicTimer::remakeTimerWithDuration(double seconds) {
  // Replacing the backing timer always cancels the old one, so a repeating
  // timer finished early never has two run-loop timers counting down.
  cancelTimer();
  std::weak_ptr<PFObject> weak = weak_from_this();
  fireDate_ = PFRunLoop::main().now() + seconds;
  // The callback holds the timer weakly; a strong capture would keep it alive, so releasing it
  // would not stop the countdown.
  backingTimer_ = PFRunLoop::main().scheduleTimer(seconds, [weak] {
    if (auto self = weak.lock()) static_cast<MXKBasicTimer&>(*self).timerDidFinish();
  });
}

void MXKBasicTimer::cancelTimer() {
  if (PFCancelableRef timer = std::move(backingTimer_)) timer->cancel();
  backingTimer_ = nullptr;
}

void MXKBasicTimer::resume() {
  if (!suspended_ || invalidated_) return;
  suspended_ = false;
  remakeTimerWithDuration(timeRemainingAtSuspend_);
  if (auto d = delegate()) d->timerWasResumed(*this);
}

void MXKBasicTimer::suspend() {
  if (suspended_ || invalidated_) return;
  // Must come before the next two lines: once suspended_ is set, timeRemaining answers the old
  // stored value, and without a backing timer it answers 0.
  timeRemainingAtSuspend_ = timeRemaining();
  suspended_ = true;
  cancelTimer();
  if (auto d = delegate()) d->timerWasSuspended(*this);
}

void MXKBasicTimer::timerDidFinish() {
  if (invalidated_) return;
  if (!repeats_) {
    fireOnce();
    invalidate();
    return;
  }
  std::weak_ptr<PFObject> weak = weak_from_this();
  PFDispatchMain([weak] {
    if (auto self = weak.lock()) static_cast<MXKBasicTimer&>(*self).fireOnce();
  });
  // The next period runs from the expiry, not from the end of the handler.
  // A suspended timer (finished by a setter) stays suspended with a full
  // period ahead of it.
  if (suspended_) {
    timeRemainingAtSuspend_ = duration_;
  } else {
    remakeTimerWithDuration(duration_);
  }
}

void MXKBasicTimer::fireOnce() {
  // A fire queued before invalidate finds the handler cleared and ends here, without a delegate
  // message.
  if (!fireHandler_) return;
  std::function<void()> handler = fireHandler_;  // the handler may invalidate us
  handler();
  if (auto d = delegate()) d->timerDidFire(*this);
}

void MXKBasicTimer::invalidate() {
  if (invalidated_) return;
  invalidated_ = true;
  cancelTimer();
  fireHandler_ = nullptr;
  if (auto d = delegate()) d->timerWasInvalidated(*this);
}

void MXKBasicTimer::setDuration(double duration) {
  if (MXKTimerValueUnchanged(duration, duration_)) return;
  if (timeElapsed() > duration) {
    duration_ = duration;
    if (auto d = delegate()) d->timerDurationWasChanged(*this, duration);
    timerDidFinish();
    return;
  }
  const bool wasSuspended = suspended_;
  suspend();
  // Keeps the elapsed time: 10 s with 6 left changed to 15 s gives 6 + 5 = 11 left, still 4
  // elapsed.
  timeRemainingAtSuspend_ += duration - duration_;
  duration_ = duration;
  if (!wasSuspended) resume();
  if (auto d = delegate()) d->timerDurationWasChanged(*this, duration);
}

void MXKBasicTimer::setTimeElapsed(double timeElapsed) {
  if (MXKTimerValueUnchanged(timeElapsed, this->timeElapsed())) return;
  // However far past the end, this fires once: a running 5 s repeating timer set to 12 starts a
  // full new 5 s period.
  if (timeElapsed >= duration_) {
    timeRemainingAtSuspend_ = 0;
    if (auto d = delegate()) d->timerDidFastForwardToTimeElapsed(*this, timeElapsed);
    timerDidFinish();
    return;
  }
  const bool wasSuspended = suspended_;
  suspend();
  timeRemainingAtSuspend_ = duration_ - timeElapsed;
  if (!wasSuspended) resume();
  if (auto d = delegate()) d->timerDidFastForwardToTimeElapsed(*this, timeElapsed);
}
