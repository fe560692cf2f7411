#pragma once
// Numbers as text and back in a locale's conventions (ICU underneath).
// Formatting and parsing are safe from any thread; configure a formatter
// before sharing it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFLocale.h"

// Raw values follow the platform's numbering.
enum class PFNumberFormatterStyle {
  None = 0,      // "1234.5": no grouping, no fraction digits unless asked
  Decimal = 1,   // "1,234.5": grouping, up to 3 fraction digits
  Percent = 3,   // "12%": the value 0.12
  SpellOut = 5,  // "one hundred twenty-three"
};

class PFNumberFormatter {
 public:
  PFNumberFormatter();
  ~PFNumberFormatter();
  PFNumberFormatter(const PFNumberFormatter&) = delete;
  PFNumberFormatter& operator=(const PFNumberFormatter&) = delete;

  PFNumberFormatterStyle numberStyle() const;
  // Resets grouping and fraction digits to the style's defaults.
  void setNumberStyle(PFNumberFormatterStyle style);
  bool usesGroupingSeparator() const;
  void setUsesGroupingSeparator(bool uses);
  int minimumFractionDigits() const;
  void setMinimumFractionDigits(int digits);  // raises the maximum when needed
  int maximumFractionDigits() const;
  void setMaximumFractionDigits(int digits);  // lowers the minimum when needed
  // The current locale (read at each use) when unset.
  std::optional<PFLocale> locale() const;
  void setLocale(std::optional<PFLocale> locale);

  // Half-even rounding to the fraction digits.
  std::string stringFromNumber(double value) const;
  std::string stringFromInteger(std::int64_t value) const;
  // The number the whole text spells in this locale and style; nothing when
  // any of the text is left over or it is not a number.
  std::optional<double> numberFromString(const std::string& text) const;

  static std::string localizedStringFromNumber(double value, PFNumberFormatterStyle style);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
