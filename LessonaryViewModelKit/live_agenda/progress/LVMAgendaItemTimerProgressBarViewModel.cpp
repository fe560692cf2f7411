/*
 * Computes a bar state from the execution's timer and duration each time an event arrives. make()
 * subscribes to the events, and forceReload() repeats the latest one through the same update().
 * While there is no timer, elapsed time counts as zero.
 */
#include "LessonaryViewModelKit/live_agenda/progress/LVMAgendaItemTimerProgressBarViewModel.h"

#include <cmath>
#include <limits>

#include "MentorixKit/core/timers/MXKTimer.h"

std::shared_ptr<LVMAgendaItemTimerProgressBarViewModel> LVMAgendaItemTimerProgressBarViewModel::make(
    std::shared_ptr<LVMLiveAgendaItemExecution> execution) {
  std::shared_ptr<LVMAgendaItemTimerProgressBarViewModel> bar(
      new LVMAgendaItemTimerProgressBarViewModel(std::move(execution)));
  // The bar owns the subscription, so a strong capture would keep the bar alive through itself.
  std::weak_ptr<LVMAgendaItemTimerProgressBarViewModel> weak = bar;
  bar->subscription_ = bar->execution_->latestEventPublisher().sink([weak](LVMLiveAgendaItemExecution::UpdateEvent event) {
    if (auto self = weak.lock()) self->update(event);
  });
  return bar;
}

void LVMAgendaItemTimerProgressBarViewModel::update(LVMLiveAgendaItemExecution::UpdateEvent event) {
  using Event = LVMLiveAgendaItemExecution::UpdateEvent;
  const auto& timer = execution_->timer();
  const double elapsed = timer ? timer->timeElapsed() : 0;
  const auto& seconds = execution_->duration().seconds;
  const double share = seconds ? elapsed / *seconds : 0;
  const double remaining = seconds ? *seconds - elapsed : 0;
  // Without a length to share out (none, no length, a time that is not a
  // number or beyond what a bar's level holds) the bar says only its default.
  if (event == Event::didFinish || !seconds || *seconds <= 0 || !std::isfinite(share) ||
      std::fabs(share) > std::numeric_limits<float>::max() || !std::isfinite(remaining))
    return setState(State::frozen(defaultProgress_));
  const float fraction = 1.0f - static_cast<float>(share);
  const bool animates =
      event == Event::didResume ||
      ((event == Event::didUpdateDuration || event == Event::didFastForward) && !execution_->isSuspended());
  // At 75 of 300 seconds the share is 0.25, so a resumed bar drains from 0.75 to empty over 225
  // seconds; a suspended one stands at 0.75.
  setState(animates ? State::animating(Progress::partial(fraction), Progress::empty(), remaining)
                    : State::frozen(Progress::partial(fraction)));
}
