#pragma once
// Dates as text in a locale's conventions (ICU underneath): date and time
// styles, relative day words ("Today", "Yesterday", "Tomorrow"), custom
// patterns, and a time zone. Formatting is safe from any thread; configure a
// formatter before sharing it.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFLocale.h"

// Raw values follow the platform's numbering.
enum class PFDateFormatterStyle { None = 0, Short = 1, Medium = 2, Long = 3, Full = 4 };

class PFDateFormatter {
 public:
  PFDateFormatter();
  ~PFDateFormatter();
  PFDateFormatter(const PFDateFormatter&) = delete;
  PFDateFormatter& operator=(const PFDateFormatter&) = delete;

  PFDateFormatterStyle dateStyle() const;
  void setDateStyle(PFDateFormatterStyle style);
  PFDateFormatterStyle timeStyle() const;
  void setTimeStyle(PFDateFormatterStyle style);

  // An ICU/Unicode date pattern ("yyyy-MM-dd HH:mm"). When not empty it
  // replaces the styles, and relative formatting does not apply.
  const std::string& dateFormat() const;
  void setDateFormat(std::string pattern);

  // With a date style, dates on the reference day, the day before and the
  // day after read as the locale's words for today, yesterday and tomorrow.
  bool doesRelativeDateFormatting() const;
  void setDoesRelativeDateFormatting(bool relative);
  // The moment that counts as now for relative days; the current date when unset.
  std::optional<PFDate> relativeReferenceDate() const;
  void setRelativeReferenceDate(std::optional<PFDate> date);

  // The current locale (read at each format) when unset.
  std::optional<PFLocale> locale() const;
  void setLocale(std::optional<PFLocale> locale);

  // An Olson identifier ("Europe/Paris") or "GMT"; empty means the
  // process's time zone (TZ). An unknown identifier formats in GMT.
  const std::string& timeZone() const;
  void setTimeZone(std::string identifier);

  std::string stringFromDate(PFDate date) const;

  static std::string localizedStringFromDate(PFDate date, PFDateFormatterStyle dateStyle,
                                             PFDateFormatterStyle timeStyle);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
