#pragma once
// The duration of an item's timer as the inspector's picker edits it: two
// wheels or fields, minutes (0 to 120) and seconds (0 to 59). Holds the
// duration in seconds (none: the item has no timer), turns picked or typed
// values into a duration within those limits, and formats numbers and
// durations for display. Also the source of a new item's duration and of the
// duration texts of the editor's rows. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/details/LVMDetailViewModel.h"
#include "platform/foundation/PFDateComponentsFormatter.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFNumberFormatter.h"
#include "platform/foundation/PFResult.h"
#include "platform/foundation/PFValue.h"

class LVMAgendaTimerDurationViewModel;
class MXKAgendaItem;

class LVMAgendaTimerDurationViewModelDelegate {
 public:
  virtual ~LVMAgendaTimerDurationViewModelDelegate() = default;
  virtual void agendaTimerViewModelChanged(LVMAgendaTimerDurationViewModel& viewModel) = 0;
};

class LVMAgendaTimerDurationViewModel : public LVMDetailViewModel {
  LVM_NO_OBSERVABLE_KEYS("the picker reads it anew after each edit it reports to the delegate");

 public:
  enum class TimeUnit { minute = 0, second = 1 };

  static constexpr std::int64_t minutesTotalRows = 121;
  static constexpr std::int64_t secondsTotalRows = 60;
  // One minute: the timer of every new item.
  static constexpr std::int64_t defaultDuration = 60;

  static const std::string& abbreviatedMinutesText();
  static const std::string& abbreviatedSecondsText();
  static const std::string& estimatedLargestMinutesString();
  static const std::string& estimatedLargestSecondsString();

  // Number style none, the current locale; made once.
  static const PFNumberFormatter& numberFormatter();
  // Minutes and seconds, positional, every unit shown: a running countdown.
  static const PFDateComponentsFormatter& positionalFormatter();
  // Hours, minutes and seconds, short, leading and trailing zero units dropped.
  static const PFDateComponentsFormatter& shortFormatter();

  // A number of seconds, or null for no duration.
  explicit LVMAgendaTimerDurationViewModel(PFValue duration = PFValue());

  std::shared_ptr<LVMAgendaTimerDurationViewModelDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LVMAgendaTimerDurationViewModelDelegate> delegate) { delegate_ = std::move(delegate); }

  // A number, or null.
  const PFValue& durationNumber() const { return durationNumber_; }
  std::optional<double> duration() const { return durationNumber_.realValue(); }
  // Anything but a number clears the duration.
  void setDuration(PFValue duration);
  void setDuration(double duration) { durationNumber_ = PFValue(duration); }

  // Whole minutes and the seconds beyond them, of the duration cut toward zero.
  std::optional<std::int64_t> minutes() const;
  std::optional<std::int64_t> seconds() const;

  // A missing part takes the current duration's; with no current duration a
  // missing part leaves no duration. The values are taken as given (already
  // sanitised); the delegate is not told.
  void updateDuration(std::optional<std::int64_t> minutes, std::optional<std::int64_t> seconds);
  // Tells the delegate.
  void saveData();

  // Short style when none is given; none without a duration.
  std::optional<std::string> durationDescription(
      std::optional<PFDateComponentsFormatterUnitsStyle> style = std::nullopt) const;
  static std::string durationDescription(std::optional<double> totalSeconds,
                                         std::optional<PFDateComponentsFormatterUnitsStyle> style);
  // The item's duration (0 without one), short style.
  static std::string durationDescription(const MXKAgendaItem& item);

  static std::string localizedString(std::int64_t value);
  static std::optional<std::int64_t> number(const std::string& text);

  // A picked wheel value: inside [0, limit) it stays; past either end it is
  // clamped to the nearest end, or with `wrapping` taken to the other end.
  static std::int64_t sanitizeDuration(std::int64_t userInput, bool wrapping, std::int64_t limit);
  // A typed value, clamped into [0, limit). Seconds are always 0 once the
  // duration has reached 120 minutes (the largest the minutes allow). A text
  // that is not a number fails with the platform's formatting error.
  PFResult<std::int64_t> sanitizeDuration(const std::string& userInput, std::int64_t limit, TimeUnit unit) const;

 private:
  std::weak_ptr<LVMAgendaTimerDurationViewModelDelegate> delegate_;
  PFValue durationNumber_;
};
