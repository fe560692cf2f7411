#pragma once
// Duration texts of activities: one unit (days, hours, minutes or seconds),
// with durations just short of an hour or a day rounded up to it.

#include <memory>
#include <string>

#include "platform/foundation/PFDateComponentsFormatter.h"

// A new formatter: days to seconds, the given style, at most one unit.
std::unique_ptr<PFDateComponentsFormatter> formatterForStyle(PFDateComponentsFormatterUnitsStyle style);
// One formatter each per process (full, short, brief), made on first use.
const PFDateComponentsFormatter& mxk_sharedFullFormatter();
const PFDateComponentsFormatter& mxk_sharedShortFormatter();
const PFDateComponentsFormatter& mxk_sharedBriefFormatter();
// Brief for Brief, short for Short, full for anything else.
const PFDateComponentsFormatter& sharedFormatterForStyle(PFDateComponentsFormatterUnitsStyle style);
// 3570...3600 s is an hour, 84600...86400 s a day; anything else unchanged.
double mxk_roundedTimeInterval(double seconds);
std::string mxk_activityTimeStringFromTimeIntervalStyle(double seconds, PFDateComponentsFormatterUnitsStyle style);
