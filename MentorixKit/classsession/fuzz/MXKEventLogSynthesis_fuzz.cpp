// Decodes arbitrary bytes as a device's answer to a log-events fetch and
// puts its log through what the daemon does with it: stored as records of a
// pair (twice, under two device sessions and clock offsets), merged onto the
// teacher's clock with and without a clamp range, and turned into app
// activities rounded at the session's edges. Whatever dates the device
// reported, nothing may crash and every activity lies in the session.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MentorixKit/classsession/MXKAppActivity.h"
#include "MentorixKit/classsession/MXKEventLogAdditions.h"
#include "MentorixKit/classsession/MXKFetchClassSessionActivityOperation.h"
#include "platform/foundation/PFLogger.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"
#include "platform/lessonarykit/requests/LSKFetchLogEventsResultObject.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static PFScopedLogThreshold quiet(PFLogLevel::Fault);
  auto result = kxt_unarchiveObjectOfClass<LSKFetchLogEventsResultObject>(PFData(bytes, bytes + size));
  if (!result || !result->eventLog()) return 0;
  static const auto course = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 1);
  static const auto pair = std::make_shared<MXKStudentDevicePairIdentifier>("ann", "d1");
  const PFDate now = PFDate::dateWithTimeIntervalSince1970(1700000000.0);
  const double offset =
      result->currentDate() ? now.timeIntervalSinceDate(*result->currentDate()) : 0.0;
  std::vector<MXKEventLogStoreRecordRef> records{
      std::make_shared<MXKEventLogStoreRecord>(result->eventLog(), std::isfinite(offset) ? offset : 0.0,
                                               result->sessionToken(), course, pair, now, 1),
      std::make_shared<MXKEventLogStoreRecord>(result->eventLog(), 600.0, std::string("other"), course, pair, now, 2)};
  const auto session = std::make_shared<MXKDateRange>(now.dateByAddingTimeInterval(-3600), now);
  (void)mxk_synthesizedEventLogWithRecordsClampRange(records, nullptr);
  auto merged = mxk_synthesizedEventLogWithRecordsClampRange(records, session);
  if (!merged) std::abort();
  auto activities = MXKAppActivity::appActivitiesWithEventLogPlatform(merged, 2);
  activities = MXKFetchClassSessionActivityOperation::
      activitiesByRoundingDateRangesOfBoundaryActivitiesToAlignWithClassSessionDateRangeDateOfLastDataPoint(
          activities, *session, now.dateByAddingTimeInterval(-30));
  for (const auto& activity : activities)
    if (!session->containsDateRange(*activity->dateRange())) std::abort();
  return 0;
}
