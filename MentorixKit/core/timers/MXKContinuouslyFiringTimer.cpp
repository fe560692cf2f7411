/*
 * Counts a duration as a number of firing intervals ticked by an inner repeating MXKBasicTimer.
 * Each inner fire reaches fireTimer, which advances currentInterval_ and tells the delegate; when
 * the count reaches expectedIntervals_, timerDidFinish invalidates the timer and runs the
 * completion handler. Elapsed time is the counted intervals plus the inner timer's progress
 * through the current one.
 */
#include "MentorixKit/core/timers/MXKContinuouslyFiringTimer.h"

#include "platform/foundation/PFAssert.h"

MXKContinuouslyFiringTimer::MXKContinuouslyFiringTimer(double duration, double firingRate,
                                                       std::function<void()> completionHandler)
    : duration_(duration), firingRate_(firingRate), completionHandler_(std::move(completionHandler)) {
  PF_PARAMETER_ASSERT(firingRate > 0 && std::isfinite(firingRate));
  const double quotient = duration / firingRate;
  PF_ASSERT(MXKIsWholeQuotient(quotient), "duration MUST be divisible by firingRate");
  expectedIntervals_ = MXKWholeIntervals(quotient);
}

MXKContinuouslyFiringTimer::~MXKContinuouslyFiringTimer() { invalidate(); }

MXKBasicTimer& MXKContinuouslyFiringTimer::repeatingTimer() const {
  // Built on first use and not in the constructor, where weak_from_this would still be empty.
  if (!repeatingTimer_) {
    std::weak_ptr<PFObject> weak = const_cast<MXKContinuouslyFiringTimer*>(this)->weak_from_this();
    repeatingTimer_ = std::make_shared<MXKBasicTimer>(firingRate_, true, [weak] {
      if (auto self = weak.lock()) static_cast<MXKContinuouslyFiringTimer&>(*self).fireTimer();
    });
  }
  return *repeatingTimer_;
}

bool MXKContinuouslyFiringTimer::isSuspended() const { return repeatingTimer().isSuspended(); }

double MXKContinuouslyFiringTimer::timeElapsed() const {
  // Once finished, the inner timer is invalidated and reports a full interval, so four intervals
  // of 0.25 would otherwise add up to 1.25.
  if (isCompleted()) return duration_;
  return firingRate_ * static_cast<double>(currentInterval_) + repeatingTimer().timeElapsed();
}

double MXKContinuouslyFiringTimer::timeRemaining() const {
  if (isCompleted()) return 0;
  // Counts to the last tick, not to duration_: after setDuration(1.1) at a rate of 0.25 there are
  // four whole intervals, ending at 1.
  return firingRate_ * static_cast<double>(expectedIntervals_) - timeElapsed();
}

void MXKContinuouslyFiringTimer::resume() {
  repeatingTimer().resume();
  if (auto d = delegate()) d->timerWasResumed(*this);
}

void MXKContinuouslyFiringTimer::suspend() {
  repeatingTimer().suspend();
  if (auto d = delegate()) d->timerWasSuspended(*this);
}

void MXKContinuouslyFiringTimer::fireTimer() {
  ++currentInterval_;
  if (auto d = delegate()) d->timerDidFire(*this);
  if (currentInterval_ >= expectedIntervals_) timerDidFinish();
}

void MXKContinuouslyFiringTimer::timerDidFinish() {
  // Taken out first, so the completion handler runs at most once even if this method is reached
  // again.
  std::function<void()> handler = std::move(completionHandler_);
  completionHandler_ = nullptr;
  invalidate();
  if (handler) handler();
}

void MXKContinuouslyFiringTimer::invalidate() {
  if (invalidated_) return;
  invalidated_ = true;
  if (repeatingTimer_) repeatingTimer_->invalidate();
  if (auto d = delegate()) d->timerWasInvalidated(*this);
}

void MXKContinuouslyFiringTimer::setDuration(double duration) {
  if (MXKTimerValueUnchanged(duration, duration_)) return;
  duration_ = duration;
  expectedIntervals_ = MXKWholeIntervals(duration / firingRate_);
  if (auto d = delegate()) d->timerDurationWasChanged(*this, duration);
  if (isCompleted()) timerDidFinish();
}

void MXKContinuouslyFiringTimer::setTimeElapsed(double timeElapsed) {
  if (!std::isfinite(timeElapsed)) return;
  if (timeElapsed < 0) timeElapsed = 0;
  if (MXKTimerValueUnchanged(timeElapsed, this->timeElapsed())) return;
  const long long whole = MXKWholeIntervals(timeElapsed / firingRate_);
  // 0.6 at a rate of 0.25 gives 2 whole intervals and a remainder of 0.1. The clamp catches
  // rounding: 0.3 at a rate of 0.1 counts as 3 intervals, whose product lies just above 0.3.
  repeatingTimer().setTimeElapsed(std::fmax(0.0, timeElapsed - static_cast<double>(whole) * firingRate_));
  currentInterval_ = whole;
  if (auto d = delegate()) d->timerDidFastForwardToTimeElapsed(*this, timeElapsed);
  if (isCompleted()) timerDidFinish();
}
