/*
 * Turns an item execution's elapsed seconds and duration into display text and keeps the progress
 * bar's default progress in line with the duration. Two subscriptions drive it: elapsed seconds
 * refresh the text alone, while a new duration updates the bar first and then the text. Text that
 * is missing or unchanged is not published again.
 */
#include "LessonaryViewModelKit/live_agenda/countdown/LVMAgendaItemCountdownTimerViewModel.h"

#include <cmath>

#include "LessonaryViewModelKit/agenda_actions/timer/LVMAgendaTimerDurationViewModel.h"
#include "LessonaryViewModelKit/live_agenda/progress/LVMAgendaItemTimerProgressBarViewModel.h"

std::shared_ptr<LVMAgendaItemCountdownTimerViewModel> LVMAgendaItemCountdownTimerViewModel::make(
    std::shared_ptr<LVMLiveAgendaItemExecution> execution, bool showsShortTime) {
  std::shared_ptr<LVMAgendaItemCountdownTimerViewModel> countdown(
      new LVMAgendaItemCountdownTimerViewModel(std::move(execution), showsShortTime));
  // Weak, as the subscriptions are stored in the countdown itself and a strong capture would keep
  // it alive for good.
  std::weak_ptr<LVMAgendaItemCountdownTimerViewModel> weak = countdown;
  countdown->execution_->secondsElapsedPublisher()
      .sink([weak](double secondsElapsed) {
        if (auto self = weak.lock()) self->updateTime(secondsElapsed, self->execution_->duration());
      })
      .storeIn(countdown->subscriptions_);
  countdown->execution_->durationPublisher()
      .sink([weak](const LVMLiveAgendaItemExecution::Duration& duration) {
        if (auto self = weak.lock()) self->updateDuration(duration);
      })
      .storeIn(countdown->subscriptions_);
  return countdown;
}

const std::shared_ptr<LVMAgendaItemTimerProgressBarViewModel>& LVMAgendaItemCountdownTimerViewModel::progressBar() {
  if (!progressBar_) progressBar_ = LVMAgendaItemTimerProgressBarViewModel::make(execution_);
  return progressBar_;
}

void LVMAgendaItemCountdownTimerViewModel::updateDuration(const LVMLiveAgendaItemExecution::Duration& duration) {
  using Progress = LVMProgressBarViewModel::Progress;
  const auto& bar = progressBar();
  bar->setDefaultProgress(duration.isInfinite() ? Progress::empty() : Progress::full());
  // Comes after the default is set because a finished bar is frozen at that value: full for a
  // finite duration, empty for an infinite one.
  if (bar->execution()->latestEvent() == LVMLiveAgendaItemExecution::UpdateEvent::didFinish)
    bar->setState(LVMProgressBarViewModel::State::frozen(bar->defaultProgress()));
  updateTime(execution_->secondsElapsed(), duration);
}

void LVMAgendaItemCountdownTimerViewModel::updateTime(double secondsElapsed,
                                                      const LVMLiveAgendaItemExecution::Duration& duration) {
  auto text = timeString(secondsElapsed, duration);
  if (text && *text != time_.value()) time_.set(*text);
}

PFDateComponents LVMAgendaItemCountdownTimerViewModel::mostSignificantComponents(std::int64_t seconds) {
  PFDateComponents components;
  // Keeps the largest unit alone and drops the remainder, truncating toward zero: 3725 gives 1
  // hour, 125 gives 2 minutes, -75 gives -1 minute, and 59 stays 59 seconds.
  if (seconds >= 3600 || seconds <= -3600) components.hour = seconds / 3600;
  else if (seconds >= 60 || seconds <= -60) components.minute = seconds / 60;
  else components.second = seconds;
  return components;
}

std::optional<std::string> LVMAgendaItemCountdownTimerViewModel::timeString(
    double secondsElapsed, const LVMLiveAgendaItemExecution::Duration& duration) const {
  // Counts down when the duration has seconds and up when it has none. Overtime goes negative: 300
  // seconds with 320 elapsed gives -20.
  const double time = duration.seconds ? *duration.seconds - secondsElapsed : secondsElapsed;
  // Anything but a finite time within 64 bits has no text: the view keeps
  // the last one.
  if (!std::isfinite(time)) return std::nullopt;
  if (!showsShortTime_) return LVMAgendaTimerDurationViewModel::positionalFormatter().stringFromTimeInterval(time);
  const double whole = std::trunc(time);
  // Converting a double outside the 64-bit range is undefined; 9.2e18 lies just under the limit of
  // about 9.223e18.
  if (whole >= 9.2e18 || whole <= -9.2e18) return std::nullopt;
  return LVMAgendaTimerDurationViewModel::shortFormatter().stringFromDateComponents(
      mostSignificantComponents(static_cast<std::int64_t>(whole)));
}
