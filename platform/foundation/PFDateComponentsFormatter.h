#pragma once
// Durations as text: "1:05:03", "1h 5m", "1 hr, 5 min", "1 hour, 5 minutes",
// "one hour, five minutes", "1hr 5min". Units from days down to seconds.
// Raw values of the enums follow the platform's numbering. Formatting is safe
// from any thread; configure a formatter before sharing it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFLocale.h"

enum class PFDateComponentsFormatterUnitsStyle {
  Positional = 0,   // "1:05:03"
  Abbreviated = 1,  // "1h 5m 3s"
  Short = 2,        // "1 hr, 5 min, 3 sec"
  Full = 3,         // "1 hour, 5 minutes, 3 seconds"
  SpellOut = 4,     // "one hour, five minutes, three seconds"
  Brief = 5,        // "1hr 5min 3sec"
};

// Calendar units, as a bit mask.
enum PFCalendarUnit : std::uint32_t {
  PFCalendarUnitDay = 16,
  PFCalendarUnitHour = 32,
  PFCalendarUnitMinute = 64,
  PFCalendarUnitSecond = 128,
};

// Zero-valued units, as a bit mask.
enum PFDateComponentsFormatterZeroFormattingBehavior : std::uint32_t {
  // Every allowed unit is shown, zero or not.
  PFZeroFormattingBehaviorNone = 0,
  // Positional: leading zero units dropped, but at least two units shown
  // ("0:05"); other styles: every zero unit dropped.
  PFZeroFormattingBehaviorDefault = 1,
  PFZeroFormattingBehaviorDropLeading = 2,
  PFZeroFormattingBehaviorDropMiddle = 4,
  PFZeroFormattingBehaviorDropTrailing = 8,
  PFZeroFormattingBehaviorDropAll = 14,
  // Positional: the first unit has two digits too ("01:05:03").
  PFZeroFormattingBehaviorPad = 0x10000,
};

// Components of a duration; an unset unit is absent.
struct PFDateComponents {
  std::optional<std::int64_t> day = std::nullopt, hour = std::nullopt, minute = std::nullopt, second = std::nullopt;
};

class PFDateComponentsFormatter {
 public:
  PFDateComponentsFormatter();
  ~PFDateComponentsFormatter();
  PFDateComponentsFormatter(const PFDateComponentsFormatter&) = delete;
  PFDateComponentsFormatter& operator=(const PFDateComponentsFormatter&) = delete;

  PFDateComponentsFormatterUnitsStyle unitsStyle() const { return unitsStyle_; }
  void setUnitsStyle(PFDateComponentsFormatterUnitsStyle style) { unitsStyle_ = style; }
  // A mask of PFCalendarUnit; 0 (the default) means days, hours, minutes and seconds.
  std::uint32_t allowedUnits() const { return allowedUnits_; }
  void setAllowedUnits(std::uint32_t units) { allowedUnits_ = units; }
  std::uint32_t zeroFormattingBehavior() const { return zeroFormattingBehavior_; }
  void setZeroFormattingBehavior(std::uint32_t behavior) { zeroFormattingBehavior_ = behavior; }
  // At most this many units are shown, counted from the first one shown;
  // smaller units are dropped, not rounded. 0 means no limit.
  int maximumUnitCount() const { return maximumUnitCount_; }
  void setMaximumUnitCount(int count) { maximumUnitCount_ = count; }
  // The current locale (read at each format) when unset.
  std::optional<PFLocale> locale() const { return locale_; }
  void setLocale(std::optional<PFLocale> locale) { locale_ = std::move(locale); }

  // Nothing for a non-finite interval. Fractions of the smallest allowed
  // unit are cut off toward zero; a negative duration gets a leading minus.
  std::optional<std::string> stringFromTimeInterval(double seconds) const;
  // The components as one duration (a unit left unset counts as 0).
  std::optional<std::string> stringFromDateComponents(const PFDateComponents& components) const;

 private:
  PFDateComponentsFormatterUnitsStyle unitsStyle_ = PFDateComponentsFormatterUnitsStyle::Positional;
  std::uint32_t allowedUnits_ = 0;
  std::uint32_t zeroFormattingBehavior_ = PFZeroFormattingBehaviorDefault;
  int maximumUnitCount_ = 0;
  std::optional<PFLocale> locale_;
};
