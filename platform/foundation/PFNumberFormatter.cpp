/*
 * Turns numbers into locale text and parses such text back through ICU. Setters change the plain
 * settings in Impl and drop the cached ICU objects; a format or parse call picks the locale, takes
 * the mutex and lets build() recreate the objects if needed. Two objects are kept because ICU's
 * newer number formatter only formats: the older NumberFormat does the parsing, and for SpellOut
 * the formatting as well.
 */
#include "platform/foundation/PFNumberFormatter.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <unicode/numberformatter.h>
#include <unicode/numfmt.h>
#include <unicode/rbnf.h>

#include "platform/foundation/PFICU.h"

struct PFNumberFormatter::Impl {
  PFNumberFormatterStyle style = PFNumberFormatterStyle::None;
  bool grouping = false;
  int minFraction = 0;
  int maxFraction = 0;
  std::optional<PFLocale> locale;

  mutable std::mutex mutex;
  mutable std::string builtFor;
  mutable std::optional<icu::number::LocalizedNumberFormatter> formatter;
  mutable std::unique_ptr<icu::NumberFormat> parser;

  void invalidate() {
    std::lock_guard<std::mutex> lock(mutex);
    builtFor.clear();
    formatter.reset();
    parser.reset();
  }

  // The caller must hold mutex; build() does not take it.
  void build(const PFLocale& effective) const {
    // Only the locale is compared, so a setter that skipped invalidate() would leave the old
    // settings in use. The identifier check catches a change of the current locale when none is
    // set.
    if (formatter && builtFor == effective.identifier()) return;
    builtFor = effective.identifier();
    icu::Locale l = pf_icu::locale(effective);
    // Half-even rounding sends ties to the even digit: without fraction digits 2.5 gives 2 and 3.5
    // gives 4.
    auto f = icu::number::NumberFormatter::withLocale(l)
                 .precision(icu::number::Precision::minMaxFraction(minFraction, maxFraction))
                 .roundingMode(UNUM_ROUND_HALFEVEN)
                 .grouping(grouping ? UNUM_GROUPING_AUTO : UNUM_GROUPING_OFF);
    // The percent unit only adds the sign; the scale multiplies by 100, so 0.12 becomes 12%.
    if (style == PFNumberFormatterStyle::Percent) f = f.unit(icu::NoUnit::percent()).scale(icu::number::Scale::powerOfTen(2));
    formatter = f;

    UErrorCode status = U_ZERO_ERROR;
    if (style == PFNumberFormatterStyle::SpellOut) {
      parser = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, l, status);
    } else {
      parser.reset(icu::NumberFormat::createInstance(
          l, style == PFNumberFormatterStyle::Percent ? UNUM_PERCENT : UNUM_DECIMAL, status));
      if (parser) parser->setGroupingUsed(grouping);
    }
    // Without a parser numberFromString() returns nothing, and SpellOut falls back to digits.
    if (U_FAILURE(status)) parser.reset();
  }
};

PFNumberFormatter::PFNumberFormatter() : impl_(std::make_unique<Impl>()) {}
PFNumberFormatter::~PFNumberFormatter() = default;

PFNumberFormatterStyle PFNumberFormatter::numberStyle() const { return impl_->style; }
void PFNumberFormatter::setNumberStyle(PFNumberFormatterStyle style) {
  impl_->style = style;
  impl_->grouping = style == PFNumberFormatterStyle::Decimal || style == PFNumberFormatterStyle::Percent;
  impl_->minFraction = 0;
  impl_->maxFraction = style == PFNumberFormatterStyle::Decimal ? 3 : 0;
  impl_->invalidate();
}
bool PFNumberFormatter::usesGroupingSeparator() const { return impl_->grouping; }
void PFNumberFormatter::setUsesGroupingSeparator(bool uses) {
  impl_->grouping = uses;
  impl_->invalidate();
}
int PFNumberFormatter::minimumFractionDigits() const { return impl_->minFraction; }
void PFNumberFormatter::setMinimumFractionDigits(int digits) {
  impl_->minFraction = std::clamp(digits, 0, 20);
  // Keeps minimum <= maximum, which minMaxFraction() requires: asking for 5 against a maximum of 3
  // raises the maximum to 5.
  impl_->maxFraction = std::max(impl_->maxFraction, impl_->minFraction);
  impl_->invalidate();
}
int PFNumberFormatter::maximumFractionDigits() const { return impl_->maxFraction; }
void PFNumberFormatter::setMaximumFractionDigits(int digits) {
  impl_->maxFraction = std::clamp(digits, 0, 20);
  // The same rule from the other side: a maximum of 1 pulls a minimum of 2 down to 1.
  impl_->minFraction = std::min(impl_->maxFraction, impl_->minFraction);
  impl_->invalidate();
}
std::optional<PFLocale> PFNumberFormatter::locale() const { return impl_->locale; }
void PFNumberFormatter::setLocale(std::optional<PFLocale> locale) {
  impl_->locale = std::move(locale);
  impl_->invalidate();
}

std::string PFNumberFormatter::stringFromNumber(double value) const {
  PFLocale effective = impl_->locale.value_or(PFLocale::current());
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->build(effective);
  if (impl_->style == PFNumberFormatterStyle::SpellOut && impl_->parser) {
    icu::UnicodeString words;
    impl_->parser->format(value, words);
    return pf_icu::toUTF8(words);
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text = impl_->formatter->formatDouble(value, status).toString(status);
  return U_FAILURE(status) ? std::string() : pf_icu::toUTF8(text);
}

std::string PFNumberFormatter::stringFromInteger(std::int64_t value) const {
  PFLocale effective = impl_->locale.value_or(PFLocale::current());
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->build(effective);
  if (impl_->style == PFNumberFormatterStyle::SpellOut && impl_->parser) {
    icu::UnicodeString words;
    impl_->parser->format(static_cast<int64_t>(value), words);
    return pf_icu::toUTF8(words);
  }
  UErrorCode status = U_ZERO_ERROR;
  // formatInt keeps every digit; passed as a double, 9007199254740993 would turn into
  // 9007199254740992.
  icu::UnicodeString text = impl_->formatter->formatInt(value, status).toString(status);
  return U_FAILURE(status) ? std::string() : pf_icu::toUTF8(text);
}

std::optional<double> PFNumberFormatter::numberFromString(const std::string& text) const {
  if (text.empty()) return std::nullopt;
  PFLocale effective = impl_->locale.value_or(PFLocale::current());
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->build(effective);
  if (!impl_->parser) return std::nullopt;
  icu::UnicodeString u = pf_icu::fromUTF8(text);
  icu::Formattable result;
  icu::ParsePosition pos(0);
  impl_->parser->parse(u, result, pos);
  // parse() accepts a leading number and stops there, so the end position must equal the length.
  // In an English locale with grouping off, "1,234" stops at index 1 of 5 and is rejected; with
  // grouping on it gives 1234.
  if (pos.getErrorIndex() >= 0 || pos.getIndex() != u.length()) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  double value = result.getDouble(status);
  if (U_FAILURE(status) || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string PFNumberFormatter::localizedStringFromNumber(double value, PFNumberFormatterStyle style) {
  // Builds its ICU objects for this one call, in the current locale; a kept formatter reuses them
  // across calls.
  PFNumberFormatter f;
  f.setNumberStyle(style);
  return f.stringFromNumber(value);
}
