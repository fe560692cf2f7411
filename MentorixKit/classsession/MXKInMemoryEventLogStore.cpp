/*
 * Keeps event-log records in a map of maps, course first and pair second, and answers the queries
 * by walking it. Records enter through `storeRecord`, which files them under the identifiers they
 * carry, and leave only through `purgeAllRecords`. The error parameters are never written, so an
 * empty answer means that nothing is held, not that a lookup failed.
 */
#include "MentorixKit/classsession/MXKInMemoryEventLogStore.h"

#include "platform/foundation/PFAssert.h"

namespace {
// Lookups by a borrowed key: an owning pointer that owns nothing.
template <class T>
std::shared_ptr<T> borrowed(const T& object) {
  // The result is non-null but counts no references, so it is good only while `object` lives and
  // must never be stored as a key. The cast merely fits the map's key type; a lookup changes
  // nothing.
  return std::shared_ptr<T>(std::shared_ptr<T>(), const_cast<T*>(&object));
}
}  // namespace

// Picks the record created last and answers the end of its log, which need not be the latest end:
// a record created at 10:05 whose log ends at 9:30 wins over one created at 10:00 whose log ends
// at 9:59. With no record, `outSessionToken` is left as it was.
std::optional<PFDate> MXKInMemoryEventLogStore::logEndDateForCourseIdentifierStudentDevicePairIdentifierOutSessionToken(
    const FWFControlGroupIdentifier& courseIdentifier, const MXKStudentDevicePairIdentifier& pairIdentifier,
    std::optional<std::string>* outSessionToken, PFErrorRef*) {
  auto course = recordsByCourse_.find(borrowed(courseIdentifier));
  if (course == recordsByCourse_.end()) return std::nullopt;
  auto pair = course->second.find(borrowed(pairIdentifier));
  if (pair == course->second.end() || pair->second.empty()) return std::nullopt;
  const MXKEventLogStoreRecord* latest = nullptr;
  for (const auto& record : pair->second)
    if (!latest || record->creationDate() > latest->creationDate()) latest = record.get();
  if (outSessionToken) *outSessionToken = latest->sessionToken();
  return latest->eventLog()->endDate();
}

bool MXKInMemoryEventLogStore::storeRecord(const MXKEventLogStoreRecordRef& record, PFErrorRef*) {
  PF_PARAMETER_ASSERT(record);
  recordsByCourse_[record->courseIdentifier()][record->pairIdentifier()].insert(record);
  return true;
}

bool MXKInMemoryEventLogStore::storeRecords(const std::vector<MXKEventLogStoreRecordRef>& records, PFErrorRef* error) {
  for (const auto& record : records)
    if (!storeRecord(record, error)) return false;
  return true;
}

// Answers a copy of the course's map, so a later purge does not empty it. An unknown course gives
// an empty map, never nullopt.
std::optional<MXKEventLogStoreRecordsByPair> MXKInMemoryEventLogStore::recordsForCourseIdentifier(
    const FWFControlGroupIdentifier& courseIdentifier, PFErrorRef*) {
  auto course = recordsByCourse_.find(borrowed(courseIdentifier));
  if (course == recordsByCourse_.end()) return MXKEventLogStoreRecordsByPair{};
  return course->second;
}

bool MXKInMemoryEventLogStore::purgeAllRecords(PFErrorRef*) {
  recordsByCourse_.clear();
  return true;
}

PFValue::Dictionary MXKInMemoryEventLogStore::debugInfo() {
  return {{"countOfInMemoryDictionaryEntries", PFValue(static_cast<std::int64_t>(recordsByCourse_.size()))}};
}
