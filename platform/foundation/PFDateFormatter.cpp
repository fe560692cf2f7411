/*
 * Formats dates through ICU, from a pattern or from a date style and a time style, and can put a
 * word such as "today" in place of the date. Setters whose value goes into the ICU objects store
 * it and drop those objects; stringFromDate builds them again when they are gone or the locale has
 * changed. The mutex covers the built objects but not the settings, so a formatter must be
 * configured before threads share it.
 */
#include "platform/foundation/PFDateFormatter.h"

#include <mutex>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "platform/foundation/PFICU.h"

namespace {

icu::DateFormat::EStyle icuStyle(PFDateFormatterStyle style) {
  switch (style) {
    case PFDateFormatterStyle::None: return icu::DateFormat::kNone;
    case PFDateFormatterStyle::Short: return icu::DateFormat::kShort;
    case PFDateFormatterStyle::Medium: return icu::DateFormat::kMedium;
    case PFDateFormatterStyle::Long: return icu::DateFormat::kLong;
    case PFDateFormatterStyle::Full: return icu::DateFormat::kFull;
  }
  return icu::DateFormat::kNone;
}

// ICU counts milliseconds since 1970.
UDate icuDate(PFDate date) { return date.timeIntervalSince1970() * 1000.0; }

}  // namespace

struct PFDateFormatter::Impl {
  PFDateFormatterStyle dateStyle = PFDateFormatterStyle::None;
  PFDateFormatterStyle timeStyle = PFDateFormatterStyle::None;
  // When not empty, this wins over both styles.
  std::string pattern;
  bool relative = false;
  std::optional<PFDate> referenceDate;
  std::optional<PFLocale> locale;
  // Empty means the system's default zone.
  std::string timeZone;

  // ICU formatters are made on demand for the locale in effect and dropped
  // whenever a setting changes.
  mutable std::mutex mutex;
  // Identifier of the locale the formatters were made for. It reveals a change of the current
  // locale, which no setter reports.
  mutable std::string builtFor;
  mutable std::unique_ptr<icu::DateFormat> full;      // the requested styles or pattern
  mutable std::unique_ptr<icu::DateFormat> dateOnly;  // the date style alone (relative days)
  // Null unless relative days are on with a date style and no pattern; stringFromDate then returns
  // the plain text.
  mutable std::unique_ptr<icu::RelativeDateTimeFormatter> dayWords;

  // Takes the lock itself, so calling it with the mutex held would deadlock.
  void invalidate() {
    std::lock_guard<std::mutex> lock(mutex);
    builtFor.clear();
    full.reset();
    dateOnly.reset();
    dayWords.reset();
  }

  // Makes a new zone on every call, because the DateFormat or Calendar that receives it takes
  // ownership.
  icu::TimeZone* makeTimeZone() const {
    if (timeZone.empty()) return icu::TimeZone::createDefault();
    return icu::TimeZone::createTimeZone(pf_icu::fromUTF8(timeZone));  // unknown ids give GMT
  }

  // The caller must hold the mutex. When `full` ends up null, after a bad pattern or with both
  // styles None, the early return does not apply and the next call builds again.
  void build(const PFLocale& effective) const {
    if (full && builtFor == effective.identifier()) return;
    builtFor = effective.identifier();
    icu::Locale l = pf_icu::locale(effective);
    dateOnly.reset();
    dayWords.reset();
    if (!pattern.empty()) {
      UErrorCode status = U_ZERO_ERROR;
      auto* f = new icu::SimpleDateFormat(pf_icu::fromUTF8(pattern), l, status);
      // `full` takes ownership before the status is checked, so a formatter that failed is still
      // freed.
      full.reset(f);
      if (U_FAILURE(status)) full.reset();
    } else if (dateStyle == PFDateFormatterStyle::None && timeStyle == PFDateFormatterStyle::None) {
      full.reset();
    } else {
      full.reset(icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), l));
      if (relative && dateStyle != PFDateFormatterStyle::None) {
        // Uses the same date style and locale as `full`, because stringFromDate looks for this
        // text inside the full one.
        dateOnly.reset(icu::DateFormat::createDateInstance(icuStyle(dateStyle), l));
        UErrorCode status = U_ZERO_ERROR;
        dayWords = std::make_unique<icu::RelativeDateTimeFormatter>(
            l, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE, status);
        if (U_FAILURE(status)) dayWords.reset();
      }
    }
    // Both need the same zone, or near midnight the date-only text could name a different day and
    // not be found in the full text.
    for (icu::DateFormat* f : {full.get(), dateOnly.get()}) {
      if (f) f->adoptTimeZone(makeTimeZone());
    }
  }

  // Days from the reference day to the date's day, in the formatter's zone.
  std::optional<int> dayOffset(PFDate date) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(
        icu::Calendar::createInstance(makeTimeZone(), icu::Locale("en_US@calendar=gregorian"), status));
    if (U_FAILURE(status)) return std::nullopt;
    // Julian day numbers change at local midnight, so their difference counts calendar days and
    // not spans of 24 hours: from 23:00 to 01:00 the next morning is 1.
    auto julianDay = [&](PFDate d) {
      cal->setTime(icuDate(d), status);
      return cal->get(UCAL_JULIAN_DAY, status);
    };
    int32_t target = julianDay(date);
    int32_t reference = julianDay(referenceDate.value_or(PFDate::now()));
    if (U_FAILURE(status)) return std::nullopt;
    return target - reference;
  }
};

PFDateFormatter::PFDateFormatter() : impl_(std::make_unique<Impl>()) {}
PFDateFormatter::~PFDateFormatter() = default;

PFDateFormatterStyle PFDateFormatter::dateStyle() const { return impl_->dateStyle; }
void PFDateFormatter::setDateStyle(PFDateFormatterStyle style) {
  impl_->dateStyle = style;
  impl_->invalidate();
}
PFDateFormatterStyle PFDateFormatter::timeStyle() const { return impl_->timeStyle; }
void PFDateFormatter::setTimeStyle(PFDateFormatterStyle style) {
  impl_->timeStyle = style;
  impl_->invalidate();
}
const std::string& PFDateFormatter::dateFormat() const { return impl_->pattern; }
void PFDateFormatter::setDateFormat(std::string pattern) {
  impl_->pattern = std::move(pattern);
  impl_->invalidate();
}
bool PFDateFormatter::doesRelativeDateFormatting() const { return impl_->relative; }
void PFDateFormatter::setDoesRelativeDateFormatting(bool relative) {
  impl_->relative = relative;
  impl_->invalidate();
}
std::optional<PFDate> PFDateFormatter::relativeReferenceDate() const { return impl_->referenceDate; }
// Nothing is invalidated, because no built object holds the reference date; dayOffset reads it at
// each use.
void PFDateFormatter::setRelativeReferenceDate(std::optional<PFDate> date) { impl_->referenceDate = date; }
std::optional<PFLocale> PFDateFormatter::locale() const { return impl_->locale; }
void PFDateFormatter::setLocale(std::optional<PFLocale> locale) {
  impl_->locale = std::move(locale);
  impl_->invalidate();
}
const std::string& PFDateFormatter::timeZone() const { return impl_->timeZone; }
void PFDateFormatter::setTimeZone(std::string identifier) {
  impl_->timeZone = std::move(identifier);
  impl_->invalidate();
}

std::string PFDateFormatter::stringFromDate(PFDate date) const {
  PFLocale effective = impl_->locale.value_or(PFLocale::current());
  // Held until the return, so that no setter can reset the formatters while they are in use.
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->build(effective);
  if (!impl_->full) return "";
  icu::UnicodeString text;
  impl_->full->format(icuDate(date), text);
  if (!impl_->dateOnly || !impl_->dayWords) return pf_icu::toUTF8(text);

  std::optional<int> offset = impl_->dayOffset(date);
  // Only yesterday, today and tomorrow (-1, 0 and 1) get a word. Farther days, and a failed
  // calendar, keep the plain date.
  if (!offset || *offset < -1 || *offset > 1) return pf_icu::toUTF8(text);
  // With ICU's absolute day unit, last, this and next mean yesterday, today and tomorrow.
  UDateDirection direction = *offset < 0 ? UDAT_DIRECTION_LAST : (*offset > 0 ? UDAT_DIRECTION_NEXT : UDAT_DIRECTION_THIS);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString word;
  impl_->dayWords->format(direction, UDAT_ABSOLUTE_DAY, word, status);
  if (U_FAILURE(status) || word.isEmpty()) return pf_icu::toUTF8(text);
  // Put the word where the date stands in the combined text, so the
  // locale's own joining of date and time is kept.
  icu::UnicodeString datePart;
  impl_->dateOnly->format(icuDate(date), datePart);
  int32_t at = text.indexOf(datePart);
  // A locale may write the date differently in the combined form; then nothing is replaced and the
  // plain text stands.
  if (at < 0) return pf_icu::toUTF8(text);
  text.replace(at, datePart.length(), word);
  return pf_icu::toUTF8(text);
}

// Each call makes its own formatter, with the current locale and default zone, so ICU objects are
// built anew every time. Repeated formatting is cheaper through one kept PFDateFormatter.
std::string PFDateFormatter::localizedStringFromDate(PFDate date, PFDateFormatterStyle dateStyle,
                                                     PFDateFormatterStyle timeStyle) {
  PFDateFormatter f;
  f.setDateStyle(dateStyle);
  f.setTimeStyle(timeStyle);
  return f.stringFromDate(date);
}
