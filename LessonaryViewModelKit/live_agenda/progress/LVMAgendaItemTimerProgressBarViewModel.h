#pragma once
// The progress bar of one live item's timer: while the countdown runs the
// bar drains from the share of time left to empty over the time left; it
// stands still while the countdown is suspended, and at `defaultProgress`
// once it has finished or for a stopwatch. A new state on every event of
// the execution. A countdown of no length, or a time that is not a number,
// also stands at the default. Main thread.

#include <memory>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMLiveAgendaItemExecution.h"
#include "LessonaryViewModelKit/live_agenda/progress/LVMProgressBarViewModel.h"
#include "platform/publish/AnyCancellable.h"

class LVMAgendaItemTimerProgressBarViewModel : public LVMProgressBarViewModel {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  static std::shared_ptr<LVMAgendaItemTimerProgressBarViewModel> make(std::shared_ptr<LVMLiveAgendaItemExecution> execution);
  std::string className() const override { return "LVMAgendaItemTimerProgressBarViewModel"; }

  const Progress& defaultProgress() const { return defaultProgress_; }
  void setDefaultProgress(const Progress& progress) { defaultProgress_ = progress; }
  const std::shared_ptr<LVMLiveAgendaItemExecution>& execution() const { return execution_; }

  // The state of the execution's current event, at this moment's elapsed time.
  void forceReload() override { update(execution_->latestEvent()); }
  void update(LVMLiveAgendaItemExecution::UpdateEvent event);

 private:
  explicit LVMAgendaItemTimerProgressBarViewModel(std::shared_ptr<LVMLiveAgendaItemExecution> execution)
      : execution_(std::move(execution)) {}

  Progress defaultProgress_ = Progress::empty();
  std::shared_ptr<LVMLiveAgendaItemExecution> execution_;
  pub::AnyCancellable subscription_;
};
