// Opens arbitrary bytes as the event-log database and uses it as the daemon
// does: the cursor of a pair, the records of a course, a new record. Whatever
// the file holds, nothing may crash; on an empty file a record must go in
// and come back.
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
  // Nothing there yet on the first input: only the fresh folder below counts.
  (void)files.removeItemAtPath(folder());
  if (!files.createDirectoryAtPath(folder(), true, 0700)) std::abort();
  const std::string path = PFPathByAppendingComponent(folder(), "EventLogs.db");
  if (!files.writeDataAtomically(PFData(bytes, bytes + size), path, 0600)) std::abort();

  static const auto course = FWFControlGroupIdentifier::initWithString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F:1");
  // The same text the file's rows would carry, so a fuzzed row can match.
  auto pair = std::make_shared<MXKStudentDevicePairIdentifier>("ann", "d1");
  MXKSQLiteEventLogStore store(PFURL::fileURLWithPath(path));
  std::optional<std::string> token;
  // Whatever the file holds, reading either answers or fails cleanly.
  (void)store.logEndDateForCourseIdentifierStudentDevicePairIdentifierOutSessionToken(*course, *pair, &token, nullptr);
  (void)store.recordsForCourseIdentifier(*course, nullptr);

  auto log = std::make_shared<LSKEventLog>(PFDate(0), PFDate(10), std::vector<std::shared_ptr<LSKLogEvent>>{});
  auto record = std::make_shared<const MXKEventLogStoreRecord>(log, 0, "t", course, pair, PFDate(1e9), 1);
  // A damage found by a statement moves the file aside, so a later try runs
  // on a new file. A damaged file SQLite does not see as damaged may lose or
  // hide rows, so only a file that held nothing must give the record back.
  bool stored = false;
  for (int attempt = 0; attempt < 3 && !stored; ++attempt) stored = store.storeRecord(record, nullptr);
  auto records = store.recordsForCourseIdentifier(*course, nullptr);
  if (size == 0) {
    if (!stored || !records) std::abort();
    auto held = records->find(pair);
    if (held == records->end() || !held->second.count(record)) std::abort();
  }
  (void)store.purgeAllRecords(nullptr);  // the next input starts from a fresh file either way
  return 0;
}
