// Opens arbitrary bytes as the event-log database and uses it as the daemon
// does: the cursor of a pair, the records of a course, a new record. Whatever
// the file holds, nothing may crash, and once the store has dealt with the
// file (kept, replaced or moved aside) a record must go in and come back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "MentorixKit/classsession/MXKSQLiteEventLogStore.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFPath.h"

namespace {
const std::string& folder() {
  static const std::string path = [] {
    auto made = PFPathByAppendingComponent(PFFileManager::defaultManager().temporaryDirectory(), "EventLogsFuzz");
    return made;
  }();
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static PFScopedLogThreshold quiet(PFLogLevel::Fault);
  auto& files = PFFileManager::defaultManager();
  files.removeItemAtPath(folder());
  if (!files.createDirectoryAtPath(folder(), true, 0700)) std::abort();
  const std::string path = PFPathByAppendingComponent(folder(), "EventLogs.db");
  if (!files.writeDataAtomically(PFData(bytes, bytes + size), path, 0600)) std::abort();

  static const auto course = FWFControlGroupIdentifier::initWithString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F:1");
  // The same text the file's rows would carry, so a fuzzed row can match.
  auto pair = std::make_shared<MXKStudentDevicePairIdentifier>("ann", "d1");
  MXKSQLiteEventLogStore store(PFURL::fileURLWithPath(path));
  std::optional<std::string> token;
  store.logEndDateForCourseIdentifierStudentDevicePairIdentifierOutSessionToken(*course, *pair, &token, nullptr);
  store.recordsForCourseIdentifier(*course, nullptr);

  auto log = std::make_shared<LSKEventLog>(PFDate(0), PFDate(10), std::vector<std::shared_ptr<LSKLogEvent>>{});
  auto record = std::make_shared<const MXKEventLogStoreRecord>(log, 0, "t", course, pair, PFDate(1e9), 1);
  // A damage found only now is moved aside by this call, so the next one works.
  if (!store.storeRecord(record, nullptr) && !store.storeRecord(record, nullptr)) std::abort();
  auto records = store.recordsForCourseIdentifier(*course, nullptr);
  if (!records) std::abort();
  auto held = records->find(pair);
  if (held == records->end() || !held->second.count(record)) std::abort();
  if (!store.purgeAllRecords(nullptr)) std::abort();
  return 0;
}
