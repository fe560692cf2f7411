/*
 * Formats a duration as text with a single unit. The interval is first rounded near an hour or a
 * day, then passed to one of three formatters that are built on first use and kept for the life of
 * the process, so the returned references stay valid.
 */
#include "MentorixKit/core/values/MXKDateComponentsFormatterAdditions.h"

std::unique_ptr<PFDateComponentsFormatter> formatterForStyle(PFDateComponentsFormatterUnitsStyle style) {
  auto formatter = std::make_unique<PFDateComponentsFormatter>();
  formatter->setAllowedUnits(PFCalendarUnitDay | PFCalendarUnitHour | PFCalendarUnitMinute | PFCalendarUnitSecond);
  formatter->setUnitsStyle(style);
  formatter->setMaximumUnitCount(1);
  return formatter;
}

const PFDateComponentsFormatter& mxk_sharedFullFormatter() {
  static const auto formatter = formatterForStyle(PFDateComponentsFormatterUnitsStyle::Full);
  return *formatter;
}

const PFDateComponentsFormatter& mxk_sharedShortFormatter() {
  static const auto formatter = formatterForStyle(PFDateComponentsFormatterUnitsStyle::Short);
  return *formatter;
}

const PFDateComponentsFormatter& mxk_sharedBriefFormatter() {
  static const auto formatter = formatterForStyle(PFDateComponentsFormatterUnitsStyle::Brief);
  return *formatter;
}

const PFDateComponentsFormatter& sharedFormatterForStyle(PFDateComponentsFormatterUnitsStyle style) {
  switch (style) {
    case PFDateComponentsFormatterUnitsStyle::Brief: return mxk_sharedBriefFormatter();
    case PFDateComponentsFormatterUnitsStyle::Short: return mxk_sharedShortFormatter();
    // Any style other than Brief and Short ends up here and gets the full texts.
    default: return mxk_sharedFullFormatter();
  }
}

double mxk_roundedTimeInterval(double seconds) {
  // Both bounds are included: 3570 becomes 3600, while 3569 and 3601 pass through unchanged. The
  // day window below is wider, half an hour instead of half a minute.
  if (seconds >= 3570 && seconds <= 3600) return 3600;
  if (seconds >= 84600 && seconds <= 86400) return 86400;
  return seconds;
}

std::string mxk_activityTimeStringFromTimeIntervalStyle(double seconds, PFDateComponentsFormatterUnitsStyle style) {
  // When the formatter yields no text, the result is an empty string.
  return sharedFormatterForStyle(style).stringFromTimeInterval(mxk_roundedTimeInterval(seconds)).value_or("");
}
