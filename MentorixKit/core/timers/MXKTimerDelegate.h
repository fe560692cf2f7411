#pragma once
// Hears every change of a timer. Each message passes the timer first.

class MXKTimer;

class MXKTimerDelegate {
 public:
  virtual ~MXKTimerDelegate() = default;
  virtual void timerWasSuspended(MXKTimer& timer) = 0;
  virtual void timerWasResumed(MXKTimer& timer) = 0;
  virtual void timerDidFire(MXKTimer& timer) = 0;
  virtual void timerWasInvalidated(MXKTimer& timer) = 0;
  virtual void timerDidFastForwardToTimeElapsed(MXKTimer& timer, double timeElapsed) = 0;
  virtual void timerDurationWasChanged(MXKTimer& timer, double duration) = 0;
};
