/*
 * Splits a number of seconds into days, hours, minutes and seconds, decides which units to show
 * and writes them as text. Components are first summed into seconds and go the same way, so 90
 * minutes become 1 hour 30 minutes. The positional style builds its digits and colons here, while
 * the other styles let ICU format each unit and then join the list. The ICU formatters are cached
 * per thread by locale identifier and style, so using them needs no lock.
 */
#include "platform/foundation/PFDateComponentsFormatter.h"

#include <cmath>
#include <algorithm>
#include <map>
#include <vector>

#include <unicode/listformatter.h>
#include <unicode/measfmt.h>
#include <unicode/measure.h>
#include <unicode/measunit.h>
#include <unicode/numfmt.h>
#include <unicode/rbnf.h>
#include <unicode/uchar.h>

#include "platform/foundation/PFICU.h"

namespace {

using Style = PFDateComponentsFormatterUnitsStyle;

struct DateUnit {
  PFCalendarUnit unit;
  std::int64_t seconds;
};
// Largest first, because the split below hands each unit's remainder to the next. A day is a flat
// 86400 seconds, with no calendar or daylight saving involved.
constexpr DateUnit kDateUnits[] = {{PFCalendarUnitDay, 86400},
                           {PFCalendarUnitHour, 3600},
                           {PFCalendarUnitMinute, 60},
                           {PFCalendarUnitSecond, 1}};
constexpr std::uint32_t kDefaultUnits =
    PFCalendarUnitDay | PFCalendarUnitHour | PFCalendarUnitMinute | PFCalendarUnitSecond;

// ICU's create functions return a new object, and the icu::Measure it is passed to takes
// ownership.
icu::MeasureUnit* measureUnit(PFCalendarUnit unit, UErrorCode& status) {
  switch (unit) {
    case PFCalendarUnitDay: return icu::MeasureUnit::createDay(status);
    case PFCalendarUnitHour: return icu::MeasureUnit::createHour(status);
    case PFCalendarUnitMinute: return icu::MeasureUnit::createMinute(status);
    case PFCalendarUnitSecond: return icu::MeasureUnit::createSecond(status);
  }
  return nullptr;
}

// Brief starts from the short form and loses its space later, in unitText. Full and SpellOut share
// the wide form.
UMeasureFormatWidth measureWidth(Style style) {
  switch (style) {
    case Style::Abbreviated: return UMEASFMT_WIDTH_NARROW;
    case Style::Short:
    case Style::Brief: return UMEASFMT_WIDTH_SHORT;
    default: return UMEASFMT_WIDTH_WIDE;
  }
}

// Brief pairs short unit names with the narrow list pattern, which in English joins with a space
// where Short has a comma.
UListFormatterWidth listWidth(Style style) {
  switch (style) {
    case Style::Abbreviated:
    case Style::Brief: return ULISTFMT_WIDTH_NARROW;
    case Style::Short: return ULISTFMT_WIDTH_SHORT;
    default: return ULISTFMT_WIDTH_WIDE;
  }
}

// U+202F and U+00A0 are no-break spaces, which can stand between a number and its unit.
bool isSpace(UChar32 c) { return u_isUWhiteSpace(c) || c == 0x202F || c == 0x00A0; }

// ICU formatters for one locale and style, kept per thread.
struct UnitFormatters {
  std::unique_ptr<icu::MeasureFormat> measure;
  std::unique_ptr<icu::ListFormatter> list;
  std::unique_ptr<icu::NumberFormat> number;
  // Set only for SpellOut, null for the other styles.
  std::unique_ptr<icu::RuleBasedNumberFormat> spellOut;
};

// The slot is filled only once the formatters are built, so after a failure it stays null and the
// next call tries again. The returned pointer belongs to this thread's cache, must not be passed
// to another thread, and stays valid until the thread ends because entries are never removed.
UnitFormatters* formattersFor(const PFLocale& locale, Style style) {
  thread_local std::map<std::pair<std::string, Style>, std::unique_ptr<UnitFormatters>> cache;
  auto& slot = cache[{locale.identifier(), style}];
  if (slot) return slot.get();
  icu::Locale l = pf_icu::locale(locale);
  auto f = std::make_unique<UnitFormatters>();
  UErrorCode status = U_ZERO_ERROR;
  f->measure = std::make_unique<icu::MeasureFormat>(l, measureWidth(style), status);
  f->list.reset(icu::ListFormatter::createInstance(l, ULISTFMT_TYPE_UNITS, listWidth(style), status));
  f->number.reset(icu::NumberFormat::createInstance(l, status));
  if (style == Style::SpellOut) f->spellOut = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, l, status);
  if (U_FAILURE(status) || !f->list || !f->number) return nullptr;
  slot = std::move(f);
  return slot.get();
}

// For SpellOut and Brief the bare number is formatted separately and searched for in the unit
// text, since its place depends on the locale. If it is not found, the text is returned as it is.
std::optional<icu::UnicodeString> unitText(UnitFormatters& f, Style style, PFCalendarUnit unit, std::int64_t value) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Measure measure(icu::Formattable(value), measureUnit(unit, status), status);
  if (U_FAILURE(status)) return std::nullopt;
  icu::UnicodeString text;
  icu::FieldPosition pos;
  f.measure->formatMeasures(&measure, 1, text, pos, status);
  if (U_FAILURE(status)) return std::nullopt;
  if (style != Style::SpellOut && style != Style::Brief) return text;

  icu::UnicodeString digits;
  f.number->format(value, digits);
  int32_t at = text.indexOf(digits);
  if (at < 0) return text;
  if (style == Style::SpellOut) {
    icu::UnicodeString words;
    f.spellOut->format(value, words);
    return text.replace(at, digits.length(), words);
  }
  // Brief: the short form with the number joined to its unit ("5min").
  int32_t after = at + digits.length();
  // One space goes: the one after the number, or else the one before it, for locales that write
  // the unit first.
  if (after < text.length() && isSpace(text.char32At(after))) return text.remove(after, 1);
  if (at > 0 && isSpace(text.char32At(at - 1))) return text.remove(at - 1, 1);
  return text;
}

}  // namespace

PFDateComponentsFormatter::PFDateComponentsFormatter() = default;
PFDateComponentsFormatter::~PFDateComponentsFormatter() = default;

std::optional<std::string> PFDateComponentsFormatter::stringFromDateComponents(const PFDateComponents& c) const {
  // Summed as doubles, so large fields cannot overflow an integer; the range check in
  // stringFromTimeInterval turns them away instead.
  double total = static_cast<double>(c.day.value_or(0)) * 86400 + static_cast<double>(c.hour.value_or(0)) * 3600 +
                 static_cast<double>(c.minute.value_or(0)) * 60 + static_cast<double>(c.second.value_or(0));
  return stringFromTimeInterval(total);
}

std::optional<std::string> PFDateComponentsFormatter::stringFromTimeInterval(double seconds) const {
  // The bound lies just under 2^53, so whole seconds are still exact in a double and the cast to
  // 64 bits below cannot overflow.
  if (!std::isfinite(seconds) || std::fabs(seconds) >= 9.0e15) return std::nullopt;
  // Less than a second below zero truncates to 0 and must not get a sign, or -0.5 would print as
  // "-0:00".
  const bool negative = seconds <= -1.0;
  std::int64_t remaining = static_cast<std::int64_t>(std::trunc(std::fabs(seconds)));

  std::uint32_t allowed = allowedUnits_ ? allowedUnits_ : kDefaultUnits;
  struct Part {
    PFCalendarUnit unit;
    std::int64_t value;
  };
  std::vector<Part> parts;
  // Keeps the table's order. A mask that names none of the four units leaves nothing to format.
  for (const DateUnit& u : kDateUnits) {
    if (!(allowed & u.unit)) continue;
    parts.push_back({u.unit, 0});
  }
  if (parts.empty()) return std::nullopt;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::int64_t size = 1;
    for (const DateUnit& u : kDateUnits)
      if (u.unit == parts[i].unit) size = u.seconds;
    // The largest allowed unit takes everything above it: 90000 seconds in hours and minutes give
    // 25 and 0.
    parts[i].value = remaining / size;
    remaining %= size;
  }

  const bool positional = unitsStyle_ == Style::Positional;
  // The default bit replaces any other bits set with it. That also clears Pad from this copy,
  // which is why the padding below reads zeroFormattingBehavior_ itself.
  std::uint32_t behavior = zeroFormattingBehavior_;
  if (behavior & PFZeroFormattingBehaviorDefault)
    behavior = positional ? PFZeroFormattingBehaviorDropLeading : PFZeroFormattingBehaviorDropAll;

  const std::size_t n = parts.size();
  // These bound the nonzero units; first == n means that every unit is zero.
  std::size_t first = n, last = n;
  for (std::size_t i = 0; i < n; ++i) {
    if (parts[i].value == 0) continue;
    if (first == n) first = i;
    last = i;
  }
  std::vector<bool> shown(n, true);
  if (positional) {
    // One contiguous run of units; a lone number reads as nothing in
    // particular, so at least two where two are allowed ("0:05").
    const bool dropLeading = behavior & PFZeroFormattingBehaviorDropLeading;
    const bool dropTrailing = behavior & PFZeroFormattingBehaviorDropTrailing;
    const std::size_t minCount = std::min<std::size_t>(2, n);
    std::size_t start = dropLeading ? (first == n ? n - 1 : first) : 0;
    std::size_t end = dropTrailing && first != n ? last : n - 1;
    // Widens toward larger units first, then toward smaller ones. For 5 seconds over all four
    // units start and end are both 3, so start moves to 2 and "0:05" comes out.
    if (end + 1 < start + minCount) start = end + 1 >= minCount ? end + 1 - minCount : 0;
    if (end + 1 < start + minCount) end = start + minCount - 1;
    // Applied last, so the limit wins over the minimum of two: 3903 seconds with a limit of 1 give
    // "1".
    if (maximumUnitCount_ > 0) end = std::min(end, start + static_cast<std::size_t>(maximumUnitCount_) - 1);
    for (std::size_t i = 0; i < n; ++i) shown[i] = i >= start && i <= end;
  } else {
    // Zeros are judged one by one here, so a gap can open: 1 day, 0 hours, 5 minutes may lose its
    // hours.
    for (std::size_t i = 0; i < n; ++i) {
      if (first == n) break;
      if ((behavior & PFZeroFormattingBehaviorDropLeading) && i < first) shown[i] = false;
      if ((behavior & PFZeroFormattingBehaviorDropTrailing) && i > last) shown[i] = false;
      if ((behavior & PFZeroFormattingBehaviorDropMiddle) && i > first && i < last && parts[i].value == 0)
        shown[i] = false;
    }
    // All zero: dropping leaves the smallest unit ("0 seconds").
    if (first == n && (behavior & (PFZeroFormattingBehaviorDropLeading | PFZeroFormattingBehaviorDropTrailing)))
      for (std::size_t i = 0; i + 1 < n; ++i) shown[i] = false;
    // Units already dropped do not use up the limit: with a limit of 2, 1 day, 0 hours, 5 minutes,
    // 3 seconds keeps the day and the minutes when zeros are dropped.
    if (maximumUnitCount_ > 0) {
      int kept = 0;
      for (std::size_t i = 0; i < n; ++i) {
        if (!shown[i]) continue;
        if (kept == maximumUnitCount_) shown[i] = false;
        else ++kept;
      }
    }
  }

  if (positional) {
    std::string text = negative ? "-" : "";
    bool leading = true;
    for (std::size_t i = 0; i < n; ++i) {
      if (!shown[i]) continue;
      std::string digits = std::to_string(parts[i].value);
      // Numbers after the first always get two digits, so 3903 seconds read "1:05:03", or
      // "01:05:03" with Pad.
      if (!leading || (zeroFormattingBehavior_ & PFZeroFormattingBehaviorPad))
        while (digits.size() < 2) digits.insert(digits.begin(), '0');
      if (!leading) text += ':';
      text += digits;
      leading = false;
    }
    return text;
  }

  PFLocale locale = locale_.value_or(PFLocale::current());
  UnitFormatters* f = formattersFor(locale, unitsStyle_);
  if (!f) return std::nullopt;
  std::vector<icu::UnicodeString> texts;
  for (std::size_t i = 0; i < n; ++i) {
    if (!shown[i]) continue;
    // Only the first unit shown carries the minus: -3900 seconds read "-1 hour, 5 minutes" in
    // Full.
    std::int64_t value = texts.empty() && negative ? -parts[i].value : parts[i].value;
    auto t = unitText(*f, unitsStyle_, parts[i].unit, value);
    if (!t) return std::nullopt;
    texts.push_back(*t);
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString joined;
  f->list->format(texts.data(), static_cast<int32_t>(texts.size()), joined, status);
  if (U_FAILURE(status)) return std::nullopt;
  return pf_icu::toUTF8(joined);
}
