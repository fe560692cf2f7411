/*
 * Drives a schedule through a single one-shot timer: starting an item replaces the timer, its fire
 * handler calls itemDidFinish, and that either starts the following item or tells the delegate and
 * invalidates. The current item, its timer and the time elapsed before the start belong together,
 * and currentState is worked out from them on request rather than stored. The provider of
 * notification titles is shared by the whole process and guarded by a mutex. The executor has to
 * be held by a shared pointer before it is started, because the timer's handler keeps a weak
 * reference to it.
 */
#include "MentorixKit/agenda_model/MXKAgendaBackgroundExecutor.h"

#include <mutex>

#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUserNotificationPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/timers/MXKTimer.h"
#include "MentorixKit/core/timers/MXKTimerPrimitives.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLocalizedString.h"

namespace {
// This text is both the lookup key and the format, so it has to match the key in the table below,
// including the curly quotes; %@ takes the item's name.
constexpr const char* kAgendaItemTimerEndedKey = "Agenda item timer ended for “%@”";
constexpr const char* kCurrentExecutingItemKey = "currentExecutingItem";
constexpr const char* kCurrentStateKey = "currentState";

PF_LOCALIZED_TABLE("Localizable", {{"Agenda item timer ended for “%@”", "Agenda item timer ended for “%@”"}});

// A function-local static is built on first use, so a provider may be installed during another
// file's static initialisation.
std::mutex& activeCourseNameProviderMutex() {
  static std::mutex mutex;
  return mutex;
}
// Read or replace the slot only while holding the mutex above.
MXKAgendaBackgroundExecutor::ActiveCourseNameProvider& activeCourseNameProviderSlot() {
  static MXKAgendaBackgroundExecutor::ActiveCourseNameProvider provider;
  return provider;
}
}  // namespace

std::shared_ptr<MXKAgendaBackgroundExecutor> MXKAgendaBackgroundExecutor::executorWithScheduleStateLocalizedAppNameDelegate(
    MXKAgendaExecutionScheduleRef schedule, const MXKAgendaExecutionState& state, std::string localizedAppName,
    const std::weak_ptr<MXKAgendaBackgroundExecutorDelegate>& delegate) {
  // Construction and start are separate steps: the start asks the executor for a shared reference
  // to itself, which does not exist while the constructor runs.
  auto executor = std::make_shared<MXKAgendaBackgroundExecutor>(std::move(schedule), std::move(localizedAppName), delegate);
  executor->startExecutingFromState(state);
  return executor;
}

MXKAgendaBackgroundExecutor::MXKAgendaBackgroundExecutor(MXKAgendaExecutionScheduleRef schedule,
                                                         std::string localizedAppName,
                                                         std::weak_ptr<MXKAgendaBackgroundExecutorDelegate> delegate)
    : localizedAppName_(std::move(localizedAppName)), schedule_(std::move(schedule)), delegate_(std::move(delegate)) {}

MXKAgendaBackgroundExecutor::~MXKAgendaBackgroundExecutor() {
  // The timer is stopped directly rather than through invalidate(), which would also announce a
  // change of item from an object that is being destroyed.
  if (currentTimer_) currentTimer_->invalidate();
}

void MXKAgendaBackgroundExecutor::startExecutingFromState(const MXKAgendaExecutionState& state) {
  PF_ASSERT_MAIN_THREAD();
  const auto& item = state.executingItem();
  // A refused state returns before invalidate(), so whatever was running carries on.
  // startExecutingItem differs: there a refused item stops the current one.
  if (!item || !item->isComplete()) {
    mxk_lessonaryGeneral().error("Not executing agenda state without a complete item: %@", state.description());
    return;
  }
  // Clears the old item first, so observers are told of the new start even when the state holds
  // the very item object that was current.
  invalidate();
  setCurrentExecutingItem(item);
  timeAlreadyElapsedAtStart_ = state.timeElapsed().value_or(0.0);
  // An item of 300 with 120 already elapsed gets a timer of 180; currentState adds the 120 back.
  // The duration is dereferenced on the strength of the isComplete check above.
  currentTimer_ = timerForExecutingItemWithDuration(item, *item->duration() - timeAlreadyElapsedAtStart_);
  // Timers of the primitives start suspended.
  if (!state.isSuspended()) currentTimer_->resume();
}

void MXKAgendaBackgroundExecutor::startExecutingItem(const MXKAgendaExecutableItemRef& item) {
  PF_ASSERT_MAIN_THREAD();
  if (!item || !item->isComplete()) {
    mxk_lessonaryGeneral().error("Not executing incomplete agenda item: %@", item ? item->description() : "(null)");
    invalidate();
    return;
  }
  // Stops just the timer instead of calling invalidate(), so observers see the item change
  // straight from the old one to the new one, with no empty step between.
  if (currentTimer_) currentTimer_->invalidate();
  setCurrentExecutingItem(item);
  timeAlreadyElapsedAtStart_ = 0;
  currentTimer_ = timerForExecutingItemWithDuration(item, *item->duration());
  currentTimer_->resume();
}

std::shared_ptr<MXKTimer> MXKAgendaBackgroundExecutor::timerForExecutingItemWithDuration(
    const MXKAgendaExecutableItemRef& item, double duration) {
  // The executor owns the timer and the timer its handler, so a strong capture here would keep
  // both alive in a cycle. The item is captured as well, so the handler reports the item the timer
  // was made for.
  std::weak_ptr<MXKAgendaBackgroundExecutor> weak = sharedAs<MXKAgendaBackgroundExecutor>();
  return timerPrimitives()->makeTimerWithDurationRepeatsFireHandler(duration, false, [weak, item] {
    if (auto self = weak.lock()) self->itemDidFinish(item);
  });
}

void MXKAgendaBackgroundExecutor::itemDidFinish(const MXKAgendaExecutableItemRef& item) {
  PF_ASSERT_MAIN_THREAD();
  if (!item) return;
  // Kept alive through the delegate call, which may let go of it.
  auto self = sharedAs<MXKAgendaBackgroundExecutor>();
  // Comes before the search for the next item, so the last item of the schedule gets its
  // notification too.
  if (item->endingBehavior() == 1) postNotificationForItemFinishWithItem(*item);
  // An item without an identifier, or an executor without a schedule, is treated as having no
  // successor and ends the run.
  auto next = item->identifier() && schedule_ ? schedule_->itemAfterItemWithIdentifier(*item->identifier()) : nullptr;
  if (!next) {
    // The delegate is told before invalidate(), so during the call it can still read the finished
    // item and currentState.
    if (auto d = delegate()) d->agendaBackgroundExecutorDidFinish(*this);
    invalidate();
    return;
  }
  startExecutingItem(next);
}

void MXKAgendaBackgroundExecutor::postNotificationForItemFinishWithItem(const MXKAgendaExecutableItem& item) {
  // An item without a name leaves the quotes in the text empty.
  const std::string body =
      PFFormat(PFLocalizedString(kAgendaItemTimerEndedKey, "Localizable", ""), item.name().value_or(""));
  userNotificationPrimitives()->postUserNotificationWithTitleBodyCategoryUserInfo(
      notificationTitle(), body, MXKUserNotificationAgendaItemExecutionFinishedCategoryIdentifier, PFValue());
}

std::string MXKAgendaBackgroundExecutor::notificationTitle() const {
  ActiveCourseNameProvider provider;
  {
    // The provider is copied under the lock and called after it is released. The mutex is not
    // recursive, so a provider that called setActiveCourseNameProvider under the lock would
    // deadlock.
    std::lock_guard lock(activeCourseNameProviderMutex());
    provider = activeCourseNameProviderSlot();
  }
  if (provider) {
    auto name = provider();
    // An empty name counts as no name, so the title falls back to the app's name.
    if (name && !name->empty()) return *name;
  }
  return localizedAppName_;
}

MXKAgendaExecutionStateRef MXKAgendaBackgroundExecutor::currentState() const {
  if (!currentExecutingItem_) return nullptr;
  // An item without a timer is reported as suspended, with just the time from before the start.
  const bool suspended = currentTimer_ ? currentTimer_->isSuspended() : true;
  // With 120 elapsed before the start and 30 on the timer, the state reports 150.
  const double elapsed = (currentTimer_ ? currentTimer_->timeElapsed() : 0.0) + timeAlreadyElapsedAtStart_;
  return std::make_shared<MXKAgendaExecutionState>(currentExecutingItem_, suspended, elapsed);
}

void MXKAgendaBackgroundExecutor::resume() {
  if (currentTimer_) currentTimer_->resume();
}

void MXKAgendaBackgroundExecutor::suspend() {
  if (currentTimer_) currentTimer_->suspend();
}

void MXKAgendaBackgroundExecutor::invalidate() {
  // Moving the pointer out empties the member before the timer is stopped, so code that runs
  // during the stop finds no current timer.
  if (auto timer = std::move(currentTimer_)) timer->invalidate();
  currentTimer_ = nullptr;
  setCurrentExecutingItem(nullptr);
}

void MXKAgendaBackgroundExecutor::setCurrentExecutingItem(MXKAgendaExecutableItemRef item) {
  // Compares object identity: setting the same object again announces nothing, while a distinct
  // object with equal contents is announced.
  if (item == currentExecutingItem_) return;
  setValueAnnouncing(kCurrentExecutingItemKey, currentExecutingItem_, std::move(item));
}

std::shared_ptr<MXKTimerPrimitives> MXKAgendaBackgroundExecutor::timerPrimitives() { return MXK::P()->mxkTimer(); }

std::shared_ptr<MXKUserNotificationPrimitives> MXKAgendaBackgroundExecutor::userNotificationPrimitives() {
  return MXK::P()->userNotification();
}

void MXKAgendaBackgroundExecutor::setActiveCourseNameProvider(ActiveCourseNameProvider provider) {
  std::lock_guard lock(activeCourseNameProviderMutex());
  activeCourseNameProviderSlot() = std::move(provider);
}

PFValue MXKAgendaBackgroundExecutor::valueForKey(std::string_view key) const {
  // The state is built anew for each request, so two reads return different objects. The const
  // casts are there because PFValue is given a pointer to a non-const object.
  if (key == kCurrentStateKey) {
    auto state = currentState();
    return state ? PFValue(std::const_pointer_cast<PFObject>(std::static_pointer_cast<const PFObject>(state))) : PFValue();
  }
  if (key == kCurrentExecutingItemKey && currentExecutingItem_)
    return PFValue(std::const_pointer_cast<PFObject>(std::static_pointer_cast<const PFObject>(currentExecutingItem_)));
  return PFValue();
}

std::set<std::string> MXKAgendaBackgroundExecutor::keyPathsForValuesAffectingKey(std::string_view key) const {
  // A change of item also counts as a change of currentState. Suspending, resuming and the passing
  // of time are not announced here, so observers have to read the state to learn of them.
  if (key == kCurrentStateKey) return {kCurrentExecutingItemKey};
  return {};
}
