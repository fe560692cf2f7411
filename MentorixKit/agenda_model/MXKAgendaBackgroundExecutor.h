#pragma once
// Keeps an agenda's timer running in the daemon while the app is away: runs
// the current item's timer (one-shot, from the timer primitives, on the main
// run loop), moves on to the next item of the schedule when it ends, posts a
// user notification when an item with the alert ending ends, and tells its
// delegate when the schedule's last item has ended. Main thread only.
//
// The notification's title is the active class's name, asked of the
// provider the daemon installs (setActiveCourseNameProvider), or the app's
// name when there is none; its body "Agenda item timer ended for “%@”" with
// the item's name; its category
// MXKUserNotificationAgendaItemExecutionFinishedCategoryIdentifier.
//
// Observable: "currentState" follows "currentExecutingItem".

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/agenda_model/MXKAgendaBackgroundExecutorDelegate.h"
#include "MentorixKit/agenda_model/MXKAgendaExecutionSchedule.h"
#include "MentorixKit/agenda_model/MXKAgendaExecutionState.h"
#include "MentorixKit/core/observation/MXKResumable.h"
#include "MentorixKit/core/observation/MXKSuspendable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class MXKTimer;
class MXKTimerPrimitives;
class MXKUserNotificationPrimitives;

inline constexpr const char* MXKUserNotificationAgendaItemExecutionFinishedCategoryIdentifier =
    "MXKUserNotificationAgendaItemExecutionFinishedCategoryIdentifier";

class MXKAgendaBackgroundExecutor : public PFObject, public PFObservable, public MXKResumable, public MXKSuspendable {
 public:
  // The name of the class now running, if any.
  using ActiveCourseNameProvider = std::function<std::optional<std::string>()>;

  // A new executor that has already started from `state`.
  static std::shared_ptr<MXKAgendaBackgroundExecutor> executorWithScheduleStateLocalizedAppNameDelegate(
      MXKAgendaExecutionScheduleRef schedule, const MXKAgendaExecutionState& state, std::string localizedAppName,
      const std::weak_ptr<MXKAgendaBackgroundExecutorDelegate>& delegate);
  // No item, no timer.
  MXKAgendaBackgroundExecutor(MXKAgendaExecutionScheduleRef schedule, std::string localizedAppName,
                              std::weak_ptr<MXKAgendaBackgroundExecutorDelegate> delegate);
  ~MXKAgendaBackgroundExecutor() override;

  // The state's item with what remains of it (its duration less the elapsed
  // time); the timer runs unless the state is suspended. A state without a
  // complete item starts nothing.
  void startExecutingFromState(const MXKAgendaExecutionState& state);
  // The item from its start, running.
  void startExecutingItem(const MXKAgendaExecutableItemRef& item);
  // The item's timer ended: notify when its ending is the alert, then the
  // next item, or the delegate and invalidate when there is none.
  void itemDidFinish(const MXKAgendaExecutableItemRef& item);

  // The current item with its timer's suspension and elapsed time (plus what
  // had run before this executor took the item over); nothing without an item.
  MXKAgendaExecutionStateRef currentState() const;
  void resume() override;
  void suspend() override;
  // Stops the timer and forgets the item, without telling the delegate.
  void invalidate();

  const std::string& localizedAppName() const { return localizedAppName_; }
  const MXKAgendaExecutionScheduleRef& schedule() const { return schedule_; }
  std::shared_ptr<MXKAgendaBackgroundExecutorDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MXKAgendaBackgroundExecutorDelegate> delegate) { delegate_ = std::move(delegate); }
  const MXKAgendaExecutableItemRef& currentExecutingItem() const { return currentExecutingItem_; }
  const std::shared_ptr<MXKTimer>& currentTimer() const { return currentTimer_; }
  double timeAlreadyElapsedAtStart() const { return timeAlreadyElapsedAtStart_; }

  static std::shared_ptr<MXKTimerPrimitives> timerPrimitives();
  static std::shared_ptr<MXKUserNotificationPrimitives> userNotificationPrimitives();
  // Installed by the daemon; without one every title is the app's name.
  static void setActiveCourseNameProvider(ActiveCourseNameProvider provider);

  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void setCurrentExecutingItem(MXKAgendaExecutableItemRef item);
  std::shared_ptr<MXKTimer> timerForExecutingItemWithDuration(const MXKAgendaExecutableItemRef& item, double duration);
  void postNotificationForItemFinishWithItem(const MXKAgendaExecutableItem& item);
  std::string notificationTitle() const;

  std::string localizedAppName_;
  MXKAgendaExecutionScheduleRef schedule_;
  std::weak_ptr<MXKAgendaBackgroundExecutorDelegate> delegate_;
  MXKAgendaExecutableItemRef currentExecutingItem_;
  std::shared_ptr<MXKTimer> currentTimer_;
  double timeAlreadyElapsedAtStart_ = 0;
};
