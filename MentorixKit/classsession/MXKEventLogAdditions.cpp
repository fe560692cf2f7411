#include "MentorixKit/classsession/MXKEventLogAdditions.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "MentorixKit/core/values/MXKDateAdditions.h"
#include "platform/foundation/PFAssert.h"

namespace {
// The usable dates of a log's events.
std::vector<PFDate> eventLogEventDates(const LSKEventLog& log) {
  std::vector<PFDate> dates;
  for (const auto& event : log.events())
    if (auto date = event ? mxk_usableLogDate(event->date()) : std::nullopt) dates.push_back(*date);
  return dates;
}

struct EventLogEventHash {
  std::size_t operator()(const LSKLogEventRef& e) const { return e->hash(); }
};
struct EventLogEventEqual {
  bool operator()(const LSKLogEventRef& a, const LSKLogEventRef& b) const { return a->isEqual(*b); }
};
}  // namespace

LSKEventLogRef mxk_eventLogWithDateRangeEvents(const MXKDateRange& range, std::vector<LSKLogEventRef> events) {
  return std::make_shared<LSKEventLog>(range.startDate(), range.endDate(), std::move(events));
}

std::optional<PFDate> mxk_correctedStartDate(const LSKEventLog& log) {
  std::optional<PFDate> start = mxk_usableLogDate(log.startDate());
  for (PFDate date : eventLogEventDates(log)) start = MXKMinDate(start, date);
  return start;
}

std::optional<PFDate> mxk_correctedEndDate(const LSKEventLog& log) {
  std::optional<PFDate> end = MXKMaxDate(mxk_correctedStartDate(log), mxk_usableLogDate(log.endDate()));
  for (PFDate date : eventLogEventDates(log)) end = MXKMaxDate(end, date);
  return end;
}

LSKEventLogRef mxk_eventLogByCorrectingDateRange(const LSKEventLogRef& log) {
  if (!log) return nullptr;
  const auto start = mxk_correctedStartDate(*log);
  const auto end = mxk_correctedEndDate(*log);
  if (!start || !end) return nullptr;
  if (start == log->startDate() && end == log->endDate()) return log;
  return std::make_shared<LSKEventLog>(start, end, log->events());
}

LSKEventLogRef mxk_eventLogByShiftingDatesByInterval(const LSKEventLog& log, double interval) {
  auto shift = [interval](const std::optional<PFDate>& date) -> std::optional<PFDate> {
    if (!date) return std::nullopt;
    return date->dateByAddingTimeInterval(interval);
  };
  std::vector<LSKLogEventRef> events;
  events.reserve(log.events().size());
  for (const auto& event : log.events())
    if (event) events.push_back(mxk_eventByShiftingDateByInterval(*event, interval));
  return std::make_shared<LSKEventLog>(shift(log.startDate()), shift(log.endDate()), std::move(events));
}

MXKDateRangeRef mxk_dateRange(const LSKEventLog& log) {
  const auto start = mxk_usableLogDate(log.startDate());
  const auto end = mxk_usableLogDate(log.endDate());
  if (!start || !end || *end < *start) return nullptr;
  return std::make_shared<MXKDateRange>(*start, *end);
}

std::vector<LSKLogEventRef> mxk_sortedEvents(const LSKEventLog& log) {
  std::vector<LSKLogEventRef> events;
  for (const auto& event : log.events())
    if (event && mxk_usableLogDate(event->date())) events.push_back(event);
  std::stable_sort(events.begin(), events.end(),
                   [](const LSKLogEventRef& a, const LSKLogEventRef& b) { return *a->date() < *b->date(); });
  return events;
}

MXKDateRangeRef mxk_dateRangeForEventLogs(const std::vector<LSKEventLogRef>& logs) {
  std::optional<PFDate> start, end;
  for (const auto& log : logs) {
    if (!log) continue;
    start = MXKMinDate(start, mxk_correctedStartDate(*log));
    end = MXKMaxDate(end, mxk_correctedEndDate(*log));
  }
  PF_ASSERT(start && end, "Can't derive a date range from zero event logs");
  return std::make_shared<MXKDateRange>(*start, *end);
}

double mxk_smallestDateOffsetInRecords(const std::vector<MXKEventLogStoreRecordRef>& records) {
  std::optional<double> smallest;
  for (const auto& record : records) {
    if (!record || !std::isfinite(record->dateOffset())) continue;
    if (!smallest || std::fabs(record->dateOffset()) < std::fabs(*smallest)) smallest = record->dateOffset();
  }
  return smallest.value_or(0.0);
}

std::map<std::string, double> mxk_smallestDateOffsetBySessionTokenWithRecords(
    const std::vector<MXKEventLogStoreRecordRef>& records) {
  std::map<std::string, std::vector<MXKEventLogStoreRecordRef>> byToken;
  for (const auto& record : records)
    if (record && record->sessionToken()) byToken[*record->sessionToken()].push_back(record);
  std::map<std::string, double> offsets;
  for (const auto& [token, ofToken] : byToken) offsets[token] = mxk_smallestDateOffsetInRecords(ofToken);
  return offsets;
}

double mxk_dateOffsetForRecord(const MXKEventLogStoreRecord& record,
                               const std::map<std::string, double>& offsetsByToken) {
  if (!record.sessionToken()) return 0.0;
  auto found = offsetsByToken.find(*record.sessionToken());
  return found == offsetsByToken.end() ? 0.0 : found->second;
}

LSKEventLogRef mxk_synthesizedEventLogWithEventLogsClampRange(const std::vector<LSKEventLogRef>& logs,
                                                              const MXKDateRangeRef& clampRange) {
  std::vector<LSKEventLogRef> corrected;
  for (const auto& log : logs)
    if (auto fixed = mxk_eventLogByCorrectingDateRange(log)) corrected.push_back(std::move(fixed));
  if (corrected.empty()) return clampRange ? mxk_eventLogWithDateRangeEvents(*clampRange, {}) : nullptr;

  const MXKDateRangeRef range = clampRange ? clampRange : mxk_dateRangeForEventLogs(corrected);
  std::unordered_set<LSKLogEventRef, EventLogEventHash, EventLogEventEqual> seen;
  std::vector<LSKLogEventRef> inRange;
  std::vector<MXKDateRangeRef> covered;
  for (const auto& log : corrected) {
    covered.push_back(mxk_dateRange(*log));
    for (const auto& event : log->events())
      if (event && range->containsDate(mxk_usableLogDate(event->date())) && seen.insert(event).second)
        inRange.push_back(event);
  }
  std::vector<LSKLogEventRef> events = mxk_eventsByRemovingDuplicatesFromEvents(inRange);
  for (const auto& gap : range->dateRangesBySubtractingDateRanges(covered)) {
    events.push_back(mxk_disconnectionEventWithDate(gap->startDate()));
    events.push_back(mxk_connectionEventWithDate(gap->endDate()));
  }
  return mxk_eventLogWithDateRangeEvents(*range, std::move(events));
}

LSKEventLogRef mxk_synthesizedEventLogWithRecordsClampRange(const std::vector<MXKEventLogStoreRecordRef>& records,
                                                            const MXKDateRangeRef& clampRange) {
  const auto offsets = mxk_smallestDateOffsetBySessionTokenWithRecords(records);
  std::vector<LSKEventLogRef> shifted;
  for (const auto& record : records)
    if (record && record->eventLog())
      shifted.push_back(mxk_eventLogByShiftingDatesByInterval(*record->eventLog(), mxk_dateOffsetForRecord(*record, offsets)));
  return mxk_synthesizedEventLogWithEventLogsClampRange(shifted, clampRange);
}

std::vector<MXKEventLogStoreRecordRef> mxk_recordsOfSet(const MXKEventLogStoreRecordSet& records) {
  return std::vector<MXKEventLogStoreRecordRef>(records.begin(), records.end());
}
