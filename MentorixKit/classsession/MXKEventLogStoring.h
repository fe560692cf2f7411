#pragma once
// Where the class session keeps the event logs it fetches from student
// devices: records by course and pair, the cursor of each pair (the end of
// its latest stored log) and the class they belong to, whose records go at
// every change of the active course to another one. Main thread.

#include <functional>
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
  // What became of a record handed over: stored (no error), or not (the error).
  using StoreCompletion = std::function<void(const PFErrorRef& error)>;
  // Hands a record over; `completion` is called once it is stored or known
  // not to be. A store may keep the records of one turn of the main loop and
  // store them together at its end, but every other call of it sees the
  // records handed over before. This one stores at once.
  virtual void storeRecordWithCompletion(const MXKEventLogStoreRecordRef& record, StoreCompletion completion) {
    PFErrorRef error;
    const bool stored = storeRecord(record, &error);
    completion(stored ? PFErrorRef() : error);
  }
  // Every record of the course by pair; empty for a course without records.
  [[nodiscard]] virtual std::optional<MXKEventLogStoreRecordsByPair> recordsForCourseIdentifier(
      const FWFControlGroupIdentifier& courseIdentifier, PFErrorRef* error) = 0;
  [[nodiscard]] virtual bool purgeAllRecords(PFErrorRef* error) = 0;
  // The class of `course` begins (none: the class ended, every record goes).
  // The records of the same course's class, left by a daemon stopped during
  // it, are kept and that class's start date answered through `startDate`;
  // otherwise every record goes and the class is recorded as begun `now`.
  [[nodiscard]] virtual bool beginClassOfCourse(const FWFControlGroupIdentifierRef& course, PFDate now, PFDate* startDate,
                                  PFErrorRef* error) = 0;
  // A few facts about the store, for diagnostics.
  virtual PFValue::Dictionary debugInfo() = 0;
};
