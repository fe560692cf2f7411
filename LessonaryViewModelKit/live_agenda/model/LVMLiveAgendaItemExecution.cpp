/*
 * Runs the item's timer and turns its delegate calls into published state. makeTimerIfNeeded()
 * creates a timer under a fresh identifier, and resuming or suspending that timer comes back
 * through the delegate methods, which update the flag, the seconds and the latest event. A
 * countdown's end arrives separately, through its completion handler, and is passed on to the
 * item.
 */
#include "LessonaryViewModelKit/live_agenda/model/LVMLiveAgendaItemExecution.h"

#include <cmath>

#include "LessonaryViewModelKit/live_agenda/model/LVMLiveAgendaItem.h"
#include "MentorixKit/core/timers/MXKTimer.h"
#include "MentorixKit/core/timers/MXKTimerPrimitives.h"

namespace {
// timerDidFire() adds 1.0 per tick, so this rate and that step have to change together.
constexpr double kItemTimerFiringRate = 1.0;
}  // namespace

LVMLiveAgendaItemExecution::LVMLiveAgendaItemExecution(std::shared_ptr<MXKTimerPrimitives> timerPrimitives)
    : timerPrimitives_(std::move(timerPrimitives)) {}

LVMLiveAgendaItemExecution::~LVMLiveAgendaItemExecution() {
  // A running timer must not fire into a gone execution: its delegate is
  // weak, but its run-loop timer would keep counting for nobody.
  if (timer_) timer_->invalidate();
}

void LVMLiveAgendaItemExecution::setSuspended(bool suspended) {
  const bool changed = suspended != isSuspended_.value();
  // The flag is set before the event, so a subscriber handling didResume already reads
  // isSuspended() as false.
  isSuspended_.set(suspended);
  if (changed) latestEvent_.set(suspended ? UpdateEvent::didSuspend : UpdateEvent::didResume);
}

void LVMLiveAgendaItemExecution::makeTimerIfNeeded() {
  if (timer_) return;
  const PFUUID identifier = PFUUID::UUID();
  timerIdentifier_ = identifier;
  const auto& duration = duration_.value();
  if (duration.isInfinite()) {
    timer_ = timerPrimitives_->makeEndlesslyFiringTimerWithFiringRateInvalidationHandler(kItemTimerFiringRate, [] {});
  } else {
    std::weak_ptr<LVMLiveAgendaItemExecution> weak = weakAs<LVMLiveAgendaItemExecution>();
    // The handler carries the identifier of the timer it was made for, so a late completion from a
    // dropped timer cannot end its successor.
    timer_ = timerPrimitives_->makeContinuouslyFiringTimerWithDurationFiringRateCompletionHandler(
        *duration.seconds, kItemTimerFiringRate, [weak, identifier] {
          if (auto self = weak.lock()) self->timerDidFinishWithIdentifier(identifier);
        });
  }
  timer_->setDelegate(sharedAs<LVMLiveAgendaItemExecution>());
  // A countdown that ran out may leave its flag and seconds behind; the new timer starts from
  // suspended and zero.
  setSuspended(true);
  secondsElapsed_.set(0);
}

void LVMLiveAgendaItemExecution::invalidate() {
  // Kept alive through the call: the timer tells us it was invalidated from
  // inside it.
  if (auto timer = timer_) timer->invalidate();
  timer_ = nullptr;
  timerIdentifier_.reset();
}

void LVMLiveAgendaItemExecution::setDuration(const Duration& duration) {
  const Duration previous = duration_.value();
  duration_.set(duration);
  if (previous.isInfinite() || duration.isInfinite()) return invalidate();
  if (timer_) timer_->setDuration(*duration.seconds);
}

void LVMLiveAgendaItemExecution::timerDidFinishWithIdentifier(const PFUUID& identifier) {
  if (!timerIdentifier_ || !(*timerIdentifier_ == identifier)) return;
  // Cleared before the item is told, so whatever that call sets off finds no timer and can make a
  // new one that is not dropped here.
  timer_ = nullptr;
  timerIdentifier_.reset();
  if (auto item = item_.lock()) item->executionDidFinish();
}

void LVMLiveAgendaItemExecution::timerWasSuspended(MXKTimer&) { setSuspended(true); }
void LVMLiveAgendaItemExecution::timerWasResumed(MXKTimer&) { setSuspended(false); }
void LVMLiveAgendaItemExecution::timerDidFire(MXKTimer&) { secondsElapsed_.set(secondsElapsed_.value() + 1.0); }

void LVMLiveAgendaItemExecution::timerWasInvalidated(MXKTimer&) {
  secondsElapsed_.set(0);
  // This may publish didSuspend, so didFinish is set after it and remains the latest event.
  setSuspended(true);
  latestEvent_.set(UpdateEvent::didFinish);
}

void LVMLiveAgendaItemExecution::timerDidFastForwardToTimeElapsed(MXKTimer&, double timeElapsed) {
  // A jump to 42.7 seconds shows 42, and the next tick makes it 43.
  secondsElapsed_.set(std::floor(timeElapsed));
  latestEvent_.set(UpdateEvent::didFastForward);
}

void LVMLiveAgendaItemExecution::timerDurationWasChanged(MXKTimer&, double) {
  latestEvent_.set(UpdateEvent::didUpdateDuration);
}
