#pragma once
// What the class session adds to a device's event log: correcting a log's
// dates to its events, shifting it onto the teacher's clock, and merging the
// logs of one student device pair into one log over a date range, with the
// stretches no log covers marked by a disconnection event at their start and
// a connection event at their end (MXKLogEventAdditions.h).
//
// Logs come from devices: a log without any usable date (no start, end or
// event date) cannot be placed and is left out, and a log whose end lies
// before its start is corrected, never taken as it is.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/classsession/MXKEventLogStoring.h"
#include "MentorixKit/classsession/MXKLogEventAdditions.h"
#include "MentorixKit/core/values/MXKDateRange.h"
#include "platform/lessonarykit/values/LSKEventLog.h"

using LSKEventLogRef = std::shared_ptr<LSKEventLog>;

LSKEventLogRef mxk_eventLogWithDateRangeEvents(const MXKDateRange& range, std::vector<LSKLogEventRef> events);

// The earlier of the start date and the earliest event date (either when the
// other is missing); nothing for a log without usable dates.
std::optional<PFDate> mxk_correctedStartDate(const LSKEventLog& log);
// The latest of the corrected start, the end date and the latest event date.
std::optional<PFDate> mxk_correctedEndDate(const LSKEventLog& log);
// The log itself when its dates are already the corrected ones, else a log
// with the corrected dates and the same events; nothing for a log that has
// no usable date.
LSKEventLogRef mxk_eventLogByCorrectingDateRange(const LSKEventLogRef& log);
// Start, end and every event moved by `interval` seconds.
LSKEventLogRef mxk_eventLogByShiftingDatesByInterval(const LSKEventLog& log, double interval);
// The log's start and end as a range; nothing when either is missing or the
// end lies before the start.
MXKDateRangeRef mxk_dateRange(const LSKEventLog& log);
// The events with a usable date, by date.
std::vector<LSKLogEventRef> mxk_sortedEvents(const LSKEventLog& log);

// From the earliest start to the latest end of the logs (by their corrected
// dates). Asking for the range of no logs is a programming error.
MXKDateRangeRef mxk_dateRangeForEventLogs(const std::vector<LSKEventLogRef>& logs);

// The offset of smallest magnitude among the records; 0 for none.
double mxk_smallestDateOffsetInRecords(const std::vector<MXKEventLogStoreRecordRef>& records);
// Per session token, the offset of smallest magnitude among its records. A
// device measures its offset anew at each fetch; the smallest one is the
// one least stretched by the time the answer travelled.
std::map<std::string, double> mxk_smallestDateOffsetBySessionTokenWithRecords(
    const std::vector<MXKEventLogStoreRecordRef>& records);
// The offset by which a record's log is moved onto the teacher's clock: its
// token's smallest offset, 0 without a token.
double mxk_dateOffsetForRecord(const MXKEventLogStoreRecord& record, const std::map<std::string, double>& offsetsByToken);

// The merge of logs already on the teacher's clock, cut to `clampRange`
// (both ends included; the logs' own range when not given). No logs give
// nothing without a clamp range, an empty log over it with one.
LSKEventLogRef mxk_synthesizedEventLogWithEventLogsClampRange(const std::vector<LSKEventLogRef>& logs,
                                                              const MXKDateRangeRef& clampRange);
// The merge of one pair's records, each log shifted by its token's offset.
LSKEventLogRef mxk_synthesizedEventLogWithRecordsClampRange(const std::vector<MXKEventLogStoreRecordRef>& records,
                                                            const MXKDateRangeRef& clampRange);
std::vector<MXKEventLogStoreRecordRef> mxk_recordsOfSet(const MXKEventLogStoreRecordSet& records);
