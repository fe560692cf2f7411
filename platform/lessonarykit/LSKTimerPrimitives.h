#pragma once
// Timers on the main run loop, behind an interface so tests and callers can
// substitute their own.

#include <functional>
#include <memory>
#include <string>

#include "platform/lessonarykit/LSKCancelable.h"

class LSKTimerPrimitives {
 public:
  virtual ~LSKTimerPrimitives() = default;
  // Runs `fireHandler` once on the main run loop after `timeInterval`
  // seconds, unless the returned handle is cancelled first. Releasing the
  // handle does not cancel the timer. `identifier` names the timer in logs.
  virtual LSKCancelableRef scheduleTimerWithIdentifierTimeIntervalFireHandler(const std::string& identifier,
                                                                             double timeInterval,
                                                                             std::function<void()> fireHandler) = 0;
};

// The primitives over PFRunLoop::main() (and so over its time source, which
// tests replace with a manual clock).
class LSKRunLoopTimerPrimitives : public LSKTimerPrimitives {
 public:
  LSKCancelableRef scheduleTimerWithIdentifierTimeIntervalFireHandler(const std::string& identifier,
                                                                     double timeInterval,
                                                                     std::function<void()> fireHandler) override;
};
