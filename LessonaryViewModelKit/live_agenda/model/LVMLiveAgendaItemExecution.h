#pragma once
// The timer state of one live agenda item: a countdown over the item's
// duration, or a stopwatch for an item without one. It owns at most one
// timer of the timer primitives (firing every second), is its delegate, and
// publishes what the timer does: the latest event, the whole seconds counted,
// whether it is suspended, and the duration. The live agenda starts a timer
// with makeTimerIfNeeded() and resumes it through timer(); it stops one with
// invalidate(). A countdown that runs out tells the item. Main thread.

#include <memory>
#include <optional>

#include "MentorixKit/core/timers/MXKTimerDelegate.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFUUID.h"
#include "platform/publish/Published.h"

class LVMLiveAgendaItem;
class MXKTimer;
class MXKTimerPrimitives;

class LVMLiveAgendaItemExecution : public PFObject, public MXKTimerDelegate {
 public:
  enum class UpdateEvent { didFinish, didUpdateDuration, didFastForward, didSuspend, didResume };
  // A countdown of `seconds`, or a stopwatch when `seconds` is empty.
  struct Duration {
    std::optional<double> seconds;
    static Duration finite(double seconds) { return Duration{seconds}; }
    static Duration infinite() { return Duration{std::nullopt}; }
    bool isInfinite() const { return !seconds.has_value(); }
    bool operator==(const Duration&) const = default;
  };

  explicit LVMLiveAgendaItemExecution(std::shared_ptr<MXKTimerPrimitives> timerPrimitives);
  ~LVMLiveAgendaItemExecution() override;
  std::string className() const override { return "LVMLiveAgenda.Item.Execution"; }

  std::shared_ptr<LVMLiveAgendaItem> item() const { return item_.lock(); }
  void setItem(std::weak_ptr<LVMLiveAgendaItem> item) { item_ = std::move(item); }
  // The current timer, or none while idle.
  const std::shared_ptr<MXKTimer>& timer() const { return timer_; }

  UpdateEvent latestEvent() const { return latestEvent_.value(); }
  pub::AnyPublisher<UpdateEvent, pub::Never> latestEventPublisher() const { return latestEvent_.publisher(); }
  double secondsElapsed() const { return secondsElapsed_.value(); }
  pub::AnyPublisher<double, pub::Never> secondsElapsedPublisher() const { return secondsElapsed_.publisher(); }
  bool isSuspended() const { return isSuspended_.value(); }
  pub::AnyPublisher<bool, pub::Never> isSuspendedPublisher() const { return isSuspended_.publisher(); }
  const Duration& duration() const { return duration_.value(); }
  pub::AnyPublisher<Duration, pub::Never> durationPublisher() const { return duration_.publisher(); }
  // A change between a stopwatch and a countdown (either way) stops the
  // timer; a new length of a countdown goes to its running timer.
  void setDuration(const Duration& duration);

  // Makes a suspended timer for the current duration when there is none.
  void makeTimerIfNeeded();
  // Stops and drops the timer.
  void invalidate();

  // MXKTimerDelegate.
  void timerWasSuspended(MXKTimer& timer) override;
  void timerWasResumed(MXKTimer& timer) override;
  void timerDidFire(MXKTimer& timer) override;
  void timerWasInvalidated(MXKTimer& timer) override;
  void timerDidFastForwardToTimeElapsed(MXKTimer& timer, double timeElapsed) override;
  void timerDurationWasChanged(MXKTimer& timer, double duration) override;

 private:
  void timerDidFinishWithIdentifier(const PFUUID& identifier);
  // Publishes the flag, then didSuspend or didResume when it changed.
  void setSuspended(bool suspended);

  std::weak_ptr<LVMLiveAgendaItem> item_;
  std::shared_ptr<MXKTimerPrimitives> timerPrimitives_;
  std::shared_ptr<MXKTimer> timer_;
  std::optional<PFUUID> timerIdentifier_;
  pub::Published<UpdateEvent> latestEvent_{UpdateEvent::didFinish};
  pub::Published<double> secondsElapsed_{0};
  pub::Published<bool> isSuspended_{true};
  pub::Published<Duration> duration_{Duration::finite(0)};
};
