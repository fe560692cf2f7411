#pragma once
// The time text of one live item and its progress bar: the time left of a
// countdown (negative once it is up), the time elapsed of a stopwatch. The
// item sheet shows it positionally (minutes and seconds), the rail in its
// short form, which names only the most significant unit. "-:--" until a
// time is known. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMLiveAgendaItemExecution.h"
#include "platform/foundation/PFDateComponentsFormatter.h"
#include "platform/foundation/PFObject.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/Published.h"

class LVMAgendaItemTimerProgressBarViewModel;

class LVMAgendaItemCountdownTimerViewModel : public PFObject {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  static std::shared_ptr<LVMAgendaItemCountdownTimerViewModel> make(std::shared_ptr<LVMLiveAgendaItemExecution> execution,
                                                                    bool showsShortTime);
  std::string className() const override { return "LVMAgendaItemCountdownTimerViewModel"; }

  const std::string& time() const { return time_.value(); }
  pub::AnyPublisher<std::string, pub::Never> timePublisher() const { return time_.publisher(); }
  // Made on first read, for the same execution.
  const std::shared_ptr<LVMAgendaItemTimerProgressBarViewModel>& progressBar();
  const std::shared_ptr<LVMLiveAgendaItemExecution>& execution() const { return execution_; }
  bool showsShortTime() const { return showsShortTime_; }

  // One unit only, cut toward zero: hours from an hour up, minutes from a
  // minute up, else seconds.
  static PFDateComponents mostSignificantComponents(std::int64_t seconds);
  // The text for the time, or none when it cannot be told.
  std::optional<std::string> timeString(double secondsElapsed, const LVMLiveAgendaItemExecution::Duration& duration) const;

 private:
  LVMAgendaItemCountdownTimerViewModel(std::shared_ptr<LVMLiveAgendaItemExecution> execution, bool showsShortTime)
      : execution_(std::move(execution)), showsShortTime_(showsShortTime) {}
  void updateDuration(const LVMLiveAgendaItemExecution::Duration& duration);
  void updateTime(double secondsElapsed, const LVMLiveAgendaItemExecution::Duration& duration);

  std::shared_ptr<LVMAgendaItemTimerProgressBarViewModel> progressBar_;
  pub::Published<std::string> time_{"-:--"};
  std::shared_ptr<LVMLiveAgendaItemExecution> execution_;
  bool showsShortTime_;
  std::vector<pub::AnyCancellable> subscriptions_;
};
