#pragma once
// What the class session adds to a device's log events: the two events that
// mark a stretch without data (a disconnection at its start, a connection at
// its end), shifting an event onto another clock, and collapsing repeated
// reports.

#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/PFDate.h"
#include "platform/lessonarykit/values/LSKLogEvent.h"

// The start of a stretch for which no event log exists; no user info.
inline constexpr const char* MXKEventNameDidDisconnect = "MXKEventNameDidDisconnect";
// The end of such a stretch; no user info.
inline constexpr const char* MXKEventNameDidConnect = "MXKEventNameDidConnect";

using LSKLogEventRef = std::shared_ptr<LSKLogEvent>;

LSKLogEventRef mxk_connectionEventWithDate(PFDate date);
LSKLogEventRef mxk_disconnectionEventWithDate(PFDate date);

// A date a device reported that can be placed on a timeline: present,
// finite and between the distant past and the distant future. Anything else
// counts as missing.
std::optional<PFDate> mxk_usableLogDate(const std::optional<PFDate>& date);

// The same name and user info at date + interval (an event without a date
// keeps none).
LSKLogEventRef mxk_eventByShiftingDateByInterval(const LSKLogEvent& event, double interval);
// Whether `other` is there, has the same name and an equal user info (two
// missing names, or two missing user infos, are the same).
bool mxk_isDuplicateOfEvent(const LSKLogEvent& event, const LSKLogEvent* other);
// The events by date with every event that repeats the last kept event of
// its name left out, so a run of identical reports keeps its first one while
// a change and a change back are both kept. Events without a usable date
// are left out.
std::vector<LSKLogEventRef> mxk_eventsByRemovingDuplicatesFromEvents(const std::vector<LSKLogEventRef>& events);
