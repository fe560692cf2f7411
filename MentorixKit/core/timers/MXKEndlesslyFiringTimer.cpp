/*
 * Ticks without end by letting an inner repeating MXKBasicTimer call fireTimer, which counts the
 * interval and tells the delegate. Elapsed time is derived from that count and the inner timer's
 * progress, so a jump has to set both. Duration and remaining time are infinite, and the end comes
 * only through invalidate, which the destructor also calls.
 */
#include "MentorixKit/core/timers/MXKEndlesslyFiringTimer.h"

#include <limits>

#include "platform/foundation/PFAssert.h"

MXKEndlesslyFiringTimer::MXKEndlesslyFiringTimer(double firingRate, std::function<void()> invalidationHandler)
    : invalidationHandler_(std::move(invalidationHandler)), firingRate_(firingRate) {
  PF_PARAMETER_ASSERT(firingRate > 0 && std::isfinite(firingRate));
}

MXKEndlesslyFiringTimer::~MXKEndlesslyFiringTimer() { invalidate(); }

MXKBasicTimer& MXKEndlesslyFiringTimer::repeatingTimer() const {
  // Waits for first use because weak_from_this is empty during construction; const queries such as
  // isSuspended may be the ones to create it.
  if (!repeatingTimer_) {
    std::weak_ptr<PFObject> weak = const_cast<MXKEndlesslyFiringTimer*>(this)->weak_from_this();
    repeatingTimer_ = std::make_shared<MXKBasicTimer>(firingRate_, true, [weak] {
      if (auto self = weak.lock()) static_cast<MXKEndlesslyFiringTimer&>(*self).fireTimer();
    });
  }
  return *repeatingTimer_;
}

bool MXKEndlesslyFiringTimer::isSuspended() const { return repeatingTimer().isSuspended(); }

double MXKEndlesslyFiringTimer::duration() const { return std::numeric_limits<double>::infinity(); }

double MXKEndlesslyFiringTimer::timeRemaining() const { return std::numeric_limits<double>::infinity(); }

double MXKEndlesslyFiringTimer::timeElapsed() const {
  return firingRate_ * static_cast<double>(currentInterval_) + repeatingTimer().timeElapsed();
}

void MXKEndlesslyFiringTimer::setTimeElapsed(double timeElapsed) {
  // NaN or infinity could not be converted to the whole interval count below.
  if (!std::isfinite(timeElapsed)) return;
  if (timeElapsed < 0) timeElapsed = 0;
  const long long whole = MXKWholeIntervals(timeElapsed / firingRate_);
  repeatingTimer().setTimeElapsed(std::fmax(0.0, timeElapsed - static_cast<double>(whole) * firingRate_));
  // Skipped ticks send no timerDidFire: at a rate of 0.5, a jump to 3.7 sets the count to 7 and
  // leaves 0.2 to the inner timer.
  currentInterval_ = whole;
  if (auto d = delegate()) d->timerDidFastForwardToTimeElapsed(*this, timeElapsed);
}

void MXKEndlesslyFiringTimer::resume() {
  repeatingTimer().resume();
  if (auto d = delegate()) d->timerWasResumed(*this);
}

void MXKEndlesslyFiringTimer::suspend() {
  repeatingTimer().suspend();
  if (auto d = delegate()) d->timerWasSuspended(*this);
}

void MXKEndlesslyFiringTimer::fireTimer() {
  ++currentInterval_;
  if (auto d = delegate()) d->timerDidFire(*this);
}

void MXKEndlesslyFiringTimer::invalidate() {
  if (invalidated_) return;
  // Set before the handler runs, so a call to invalidate from inside the handler returns at once.
  invalidated_ = true;
  std::function<void()> handler = std::move(invalidationHandler_);
  invalidationHandler_ = nullptr;
  if (repeatingTimer_) repeatingTimer_->invalidate();
  if (handler) handler();
  if (auto d = delegate()) d->timerWasInvalidated(*this);
}
