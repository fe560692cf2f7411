/*
 * Schedules timers on the main run loop's time source and makes the objects that do so. Those
 * objects have no state of their own, so timers from different instances share one clock.
 */
#include "platform/lessonarykit/LSKTimerPrimitives.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/lessonarykit/LSKTimerPrimitivesProvider.h"

LSKCancelableRef LSKRunLoopTimerPrimitives::scheduleTimerWithIdentifierTimeIntervalFireHandler(
    const std::string& identifier, double timeInterval, std::function<void()> fireHandler) {
  // An empty std::function would throw when called, so the handler is required up front, before
  // anything is scheduled.
  PF_PARAMETER_ASSERT(fireHandler);
  static const PFLogger log("com.vorel.lessonary", "Timers");
  log.debug("Scheduling timer %{public}@ in %.2f seconds", identifier, timeInterval);
  // A time-source token: cancel() stops the timer, releasing it does not.
  auto& source = PFRunLoop::main().timeSource();
  // The time source wants a point in time, not a delay: at 100.0 with an interval of 2.5, the
  // timer is due at 102.5.
  return source.scheduleAt(source.now() + timeInterval, std::move(fireHandler));
}

std::shared_ptr<LSKTimerPrimitives> LSKTimerPrimitivesProvider::makePrimitives() const {
  return std::make_shared<LSKRunLoopTimerPrimitives>();
}
