/*
 * Turns a timer length in seconds into the minutes and seconds of a picker and back, and into
 * display text. Apart from the delegate, the only state of an object is durationNumber_: minutes
 * and seconds are worked out from it on request, and updateDuration joins them again. Typed text
 * passes through number and then sanitizeDuration, whose result is fit for updateDuration, which
 * checks no limits itself. Saving is a separate last step, since no setter tells the delegate. The
 * formatters and fixed texts are shared by all objects of the class and built when first asked
 * for.
 */
#include "LessonaryViewModelKit/agenda_actions/timer/LVMAgendaTimerDurationViewModel.h"

#include <cmath>
#include <limits>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "MentorixKit/agenda_model/MXKAgendaItem.h"

namespace {

LVM_LOCALIZED_TABLE("Localizable", {{"min", "min"}, {"sec", "sec"}});

constexpr const char* kAbbreviationComment =
    "Abbreviated unit of time.  This will be displayed in a space-constrained region, and an abbreviation should "
    "be provided if the text length exceeds 5 characters.";

// The platform's "the text could not be read as a value" (general error domain).
constexpr long kFormattingError = 2048;

// The formatters take the current locale at each use (the platform
// formatter's default), so the current calendar's locale is the current one.
std::unique_ptr<PFDateComponentsFormatter> makeFormatter(std::uint32_t units, PFDateComponentsFormatterUnitsStyle style,
                                                         std::uint32_t zeroBehavior) {
  auto formatter = std::make_unique<PFDateComponentsFormatter>();
  formatter->setAllowedUnits(units);
  formatter->setUnitsStyle(style);
  formatter->setZeroFormattingBehavior(zeroBehavior);
  return formatter;
}

// The shared time formatter: every caller sets the style it needs first.
PFDateComponentsFormatter& timeFormatter() {
  // The Full style is just a starting value: durationDescription, the one caller, replaces it
  // before it formats.
  static LVMOncePerProcess<std::shared_ptr<PFDateComponentsFormatter>> formatter([] {
    return std::shared_ptr<PFDateComponentsFormatter>(
        makeFormatter(PFCalendarUnitHour | PFCalendarUnitMinute | PFCalendarUnitSecond,
                      PFDateComponentsFormatterUnitsStyle::Full, PFZeroFormattingBehaviorDefault));
  });
  return *formatter.value();
}

// Gives the duration as whole seconds, or none when there is no value or it is not finite. For
// example, 125.9 gives 125 and -0.5 gives 0.
std::optional<std::int64_t> wholeSeconds(const PFValue& duration) {
  auto value = duration.realValue();
  if (!value || !std::isfinite(*value)) return std::nullopt;
  // Cut toward zero; durations beyond the integer range are held at its ends.
  const double cut = std::trunc(*value);
  // The largest int64, 2^63 - 1, has no exact double and becomes 2^63 here. Comparing with >=
  // therefore also catches 2^63 itself, whose cast below would be undefined.
  if (cut >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
    return std::numeric_limits<std::int64_t>::max();
  if (cut <= static_cast<double>(std::numeric_limits<std::int64_t>::min()))
    return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(cut);
}

}  // namespace

const std::string& LVMAgendaTimerDurationViewModel::abbreviatedMinutesText() {
  static LVMOncePerProcess<std::string> text([] { return LVMLocalizedString("min", kAbbreviationComment); });
  return text.value();
}

const std::string& LVMAgendaTimerDurationViewModel::abbreviatedSecondsText() {
  static LVMOncePerProcess<std::string> text([] { return LVMLocalizedString("sec", kAbbreviationComment); });
  return text.value();
}

const std::string& LVMAgendaTimerDurationViewModel::estimatedLargestMinutesString() {
  // Rows count from 0, so the last of the 121 rows stands for 120.
  static LVMOncePerProcess<std::string> text([] { return localizedString(minutesTotalRows - 1); });
  return text.value();
}

const std::string& LVMAgendaTimerDurationViewModel::estimatedLargestSecondsString() {
  static LVMOncePerProcess<std::string> text([] { return localizedString(secondsTotalRows - 1); });
  return text.value();
}

const PFNumberFormatter& LVMAgendaTimerDurationViewModel::numberFormatter() {
  static LVMOncePerProcess<std::shared_ptr<PFNumberFormatter>> formatter([] {
    auto made = std::make_shared<PFNumberFormatter>();
    made->setNumberStyle(PFNumberFormatterStyle::None);
    return made;
  });
  return *formatter.value();
}

const PFDateComponentsFormatter& LVMAgendaTimerDurationViewModel::positionalFormatter() {
  static LVMOncePerProcess<std::shared_ptr<PFDateComponentsFormatter>> formatter([] {
    // Hours are not among the units, so a timer of 120 minutes is not carried over into hours.
    return std::shared_ptr<PFDateComponentsFormatter>(makeFormatter(PFCalendarUnitMinute | PFCalendarUnitSecond,
                                                                    PFDateComponentsFormatterUnitsStyle::Positional,
                                                                    PFZeroFormattingBehaviorNone));
  });
  return *formatter.value();
}

const PFDateComponentsFormatter& LVMAgendaTimerDurationViewModel::shortFormatter() {
  static LVMOncePerProcess<std::shared_ptr<PFDateComponentsFormatter>> formatter([] {
    return std::shared_ptr<PFDateComponentsFormatter>(makeFormatter(
        PFCalendarUnitHour | PFCalendarUnitMinute | PFCalendarUnitSecond, PFDateComponentsFormatterUnitsStyle::Short,
        PFZeroFormattingBehaviorDropLeading | PFZeroFormattingBehaviorDropTrailing));
  });
  return *formatter.value();
}

LVMAgendaTimerDurationViewModel::LVMAgendaTimerDurationViewModel(PFValue duration) { setDuration(std::move(duration)); }

void LVMAgendaTimerDurationViewModel::setDuration(PFValue duration) {
  // Keeps durationNumber_ either a number or null, so the readers have a single "no duration" case
  // to handle.
  durationNumber_ = duration.isNumber() ? std::move(duration) : PFValue();
}

std::optional<std::int64_t> LVMAgendaTimerDurationViewModel::minutes() const {
  auto total = wholeSeconds(durationNumber_);
  if (!total) return std::nullopt;
  // Integer division drops the remainder: 125 seconds give 2 minutes, and seconds() returns the
  // other 5.
  return *total / 60;
}

std::optional<std::int64_t> LVMAgendaTimerDurationViewModel::seconds() const {
  auto total = wholeSeconds(durationNumber_);
  if (!total) return std::nullopt;
  // Takes the whole minutes away again, so minutes * 60 + seconds equals the whole-second total.
  // For 125 this is 125 - 120 = 5; a negative duration gives a negative or zero rest, as -125
  // gives -5.
  return *total - (*total / 60) * 60;
}

void LVMAgendaTimerDurationViewModel::updateDuration(std::optional<std::int64_t> minutes,
                                                     std::optional<std::int64_t> seconds) {
  // Both parts are read before durationNumber_ is replaced, since a missing one comes from the old
  // duration. With 125 seconds stored, updating the minutes to 3 alone gives 3 * 60 + 5 = 185. A
  // fraction of a second in the old duration is lost here.
  const auto m = minutes ? minutes : this->minutes();
  const auto s = seconds ? seconds : this->seconds();
  if (!m || !s) {
    durationNumber_ = PFValue();
    return;
  }
  durationNumber_ = PFValue(static_cast<std::int64_t>(*m * 60 + *s));
}

void LVMAgendaTimerDurationViewModel::saveData() {
  // The delegate is held weakly, so with none set, or one already destroyed, the call does
  // nothing.
  if (auto delegate = delegate_.lock()) delegate->agendaTimerViewModelChanged(*this);
}

std::optional<std::string> LVMAgendaTimerDurationViewModel::durationDescription(
    std::optional<PFDateComponentsFormatterUnitsStyle> style) const {
  auto value = duration();
  if (!value) return std::nullopt;
  // The two arguments select the static overload. A missing duration has already returned none, so
  // an empty string from here means that the formatter gave no text.
  return durationDescription(value, style);
}

std::string LVMAgendaTimerDurationViewModel::durationDescription(
    std::optional<double> totalSeconds, std::optional<PFDateComponentsFormatterUnitsStyle> style) {
  if (!totalSeconds) return {};
  auto& formatter = timeFormatter();
  formatter.setUnitsStyle(style.value_or(PFDateComponentsFormatterUnitsStyle::Short));
  return formatter.stringFromTimeInterval(*totalSeconds).value_or(std::string());
}

std::string LVMAgendaTimerDurationViewModel::durationDescription(const MXKAgendaItem& item) {
  // A missing duration is passed as 0.0 and not as none, so the row gets the text for zero seconds
  // where the overload above would return an empty string.
  return durationDescription(item.duration().realValue().value_or(0.0), PFDateComponentsFormatterUnitsStyle::Short);
}

std::string LVMAgendaTimerDurationViewModel::localizedString(std::int64_t value) {
  auto text = numberFormatter().stringFromInteger(value);
  // Falls back to plain digits, so a formatter that yields nothing does not leave a blank label.
  return text.empty() ? std::to_string(value) : text;
}

// Reads text with the same formatter that localizedString writes with. A fraction is cut toward
// zero, so a parsed 1.9 becomes 1.
std::optional<std::int64_t> LVMAgendaTimerDurationViewModel::number(const std::string& text) {
  auto value = numberFormatter().numberFromString(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  // The bounds lie just inside the int64 range of about 9.223e18, because casting a double outside
  // that range is undefined. Such input counts as not a number.
  if (*value >= 9.2e18 || *value <= -9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

std::int64_t LVMAgendaTimerDurationViewModel::sanitizeDuration(std::int64_t userInput, bool wrapping,
                                                               std::int64_t limit) {
  // Needs a limit of at least 1, as the highest value allowed is limit - 1. With limit 60, an
  // input of 60 becomes 59, or 0 when wrapping; -1 becomes 0, or 59 when wrapping.
  if (userInput >= 0 && userInput < limit) return userInput;
  if (userInput < 0) return wrapping ? limit - 1 : 0;
  return wrapping ? 0 : limit - 1;
}

PFResult<std::int64_t> LVMAgendaTimerDurationViewModel::sanitizeDuration(const std::string& userInput,
                                                                         std::int64_t limit, TimeUnit unit) const {
  std::optional<std::int64_t> override;
  const auto total = wholeSeconds(durationNumber_);
  // The bound is 120 * 60 - 1 = 7199, so the override starts at 7200 seconds. At 7199 a typed "59"
  // stays 59; at 7200 it becomes 0, which keeps the total from passing 120 minutes.
  if (unit == TimeUnit::second && total && *total > (minutesTotalRows - 1) * 60 - 1) override = 0;
  auto parsed = number(userInput);
  // Parsing comes before the override is used, so text that is no number fails even when the
  // seconds would be forced to 0.
  if (!parsed) return PFError::errorWithDomain(PFCocoaErrorDomain, kFormattingError);
  if (override) return *override;
  return sanitizeDuration(*parsed, false, limit);
}
