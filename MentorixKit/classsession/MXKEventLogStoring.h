#pragma once
// Where the class session keeps the event logs it fetches from student
// devices: records by course and pair, the cursor of each pair (the end of
// its latest stored log) and a purge at every change of the active course.
// Main thread.

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "MentorixKit/classsession/MXKEventLogStoreRecord.h"
#include "MentorixKit/protocol/MXKObjectKeyedDictionary.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"

// A set of records: equal records are held once.
using MXKEventLogStoreRecordSet = std::unordered_set<MXKEventLogStoreRecordRef, MXKObjectKeyHash, MXKObjectKeyEqual>;
using MXKEventLogStoreRecordsByPair =
    std::unordered_map<MXKStudentDevicePairIdentifierRef, MXKEventLogStoreRecordSet, MXKObjectKeyHash, MXKObjectKeyEqual>;

class MXKEventLogStoring {
 public:
  virtual ~MXKEventLogStoring() = default;

  // The end date of the pair's most recently created record in the course,
  // and that record's session token through `outSessionToken` when asked
  // (nothing when it has none). Nothing without error when the pair has no
  // record; nothing with the error on failure (the token is then untouched).
  [[nodiscard]] virtual std::optional<PFDate> logEndDateForCourseIdentifierStudentDevicePairIdentifierOutSessionToken(
      const FWFControlGroupIdentifier& courseIdentifier, const MXKStudentDevicePairIdentifier& pairIdentifier,
      std::optional<std::string>* outSessionToken, PFErrorRef* error) = 0;
  [[nodiscard]] virtual bool storeRecord(const MXKEventLogStoreRecordRef& record, PFErrorRef* error) = 0;
  // All of the records or none of them.
  [[nodiscard]] virtual bool storeRecords(const std::vector<MXKEventLogStoreRecordRef>& records, PFErrorRef* error) = 0;
  // Every record of the course by pair; empty for a course without records.
  [[nodiscard]] virtual std::optional<MXKEventLogStoreRecordsByPair> recordsForCourseIdentifier(
      const FWFControlGroupIdentifier& courseIdentifier, PFErrorRef* error) = 0;
  [[nodiscard]] virtual bool purgeAllRecords(PFErrorRef* error) = 0;
  // A few facts about the store, for diagnostics.
  virtual PFValue::Dictionary debugInfo() = 0;
};
