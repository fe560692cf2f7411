/*
 * Builds, shifts and thins out device log events so that they can be placed on a timeline.
 * Removing duplicates filters out unusable dates, sorts what is left and compares each event with
 * the last kept one of its name; the result shares the caller's event objects, while shifting
 * makes a new one.
 */
#include "MentorixKit/classsession/MXKLogEventAdditions.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "platform/foundation/PFObject.h"

LSKLogEventRef mxk_connectionEventWithDate(PFDate date) {
  return std::make_shared<LSKLogEvent>(std::string(MXKEventNameDidConnect), date);
}

LSKLogEventRef mxk_disconnectionEventWithDate(PFDate date) {
  return std::make_shared<LSKLogEvent>(std::string(MXKEventNameDidDisconnect), date);
}

std::optional<PFDate> mxk_usableLogDate(const std::optional<PFDate>& date) {
  if (!date) return std::nullopt;
  const double t = date->timeIntervalSinceReferenceDate();
  // Far-off dates would make the 0.1 s steps between stretches vanish in
  // the double's precision.
  if (!std::isfinite(t) || *date < PFDate::distantPast() || *date > PFDate::distantFuture()) return std::nullopt;
  return date;
}

LSKLogEventRef mxk_eventByShiftingDateByInterval(const LSKLogEvent& event, double interval) {
  std::optional<PFDate> date = event.date();
  if (date) date = date->dateByAddingTimeInterval(interval);
  return std::make_shared<LSKLogEvent>(event.name(), date, event.userInfo());
}

bool mxk_isDuplicateOfEvent(const LSKLogEvent& event, const LSKLogEvent* other) {
  return other && event.name() == other->name() && event.userInfo() == other->userInfo();
}

std::vector<LSKLogEventRef> mxk_eventsByRemovingDuplicatesFromEvents(const std::vector<LSKLogEventRef>& events) {
  std::vector<LSKLogEventRef> sorted;
  sorted.reserve(events.size());
  for (const auto& event : events)
    if (event && mxk_usableLogDate(event->date())) sorted.push_back(event);
  // The filter above has to run first: the comparison dereferences both dates, and a NaN would
  // break the ordering the sort relies on. Stability keeps reports of equal date in input order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const LSKLogEventRef& a, const LSKLogEventRef& b) { return *a->date() < *b->date(); });
  std::map<std::optional<std::string>, const LSKLogEvent*> lastKeptByName;
  std::vector<LSKLogEventRef> kept;
  kept.reserve(sorted.size());
  for (const auto& event : sorted) {
    // A name seen for the first time yields a null pointer, which is no duplicate. The raw
    // pointers stay valid because `sorted` owns the events.
    auto& last = lastKeptByName[event->name()];
    if (mxk_isDuplicateOfEvent(*event, last)) continue;
    last = event.get();
    kept.push_back(event);
  }
  return kept;
}
