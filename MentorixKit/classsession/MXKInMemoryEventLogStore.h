/*
 * Declares an event-log store whose whole state is one map in the object, so its records end with
 * it. Writes and queries meet in that map with no lock here, so callers must not use one store
 * from two threads at once.
 */
#pragma once
// The event-log store in memory, for tests and for a session without a
// database. It never fails.

#include <memory>
#include <unordered_map>

#include "MentorixKit/classsession/MXKEventLogStoring.h"
#include "platform/foundation/PFObject.h"

class MXKInMemoryEventLogStore : public PFObject, public MXKEventLogStoring {
 public:
  MXKInMemoryEventLogStore() = default;

  [[nodiscard]] std::optional<PFDate> logEndDateForCourseIdentifierStudentDevicePairIdentifierOutSessionToken(
      const FWFControlGroupIdentifier& courseIdentifier, const MXKStudentDevicePairIdentifier& pairIdentifier,
      std::optional<std::string>* outSessionToken, PFErrorRef* error) override;
  [[nodiscard]] bool storeRecord(const MXKEventLogStoreRecordRef& record, PFErrorRef* error) override;
  [[nodiscard]] bool storeRecords(const std::vector<MXKEventLogStoreRecordRef>& records, PFErrorRef* error) override;
  [[nodiscard]] std::optional<MXKEventLogStoreRecordsByPair> recordsForCourseIdentifier(
      const FWFControlGroupIdentifier& courseIdentifier, PFErrorRef* error) override;
  [[nodiscard]] bool purgeAllRecords(PFErrorRef* error) override;
  // {"countOfInMemoryDictionaryEntries": the number of courses held}.
  PFValue::Dictionary debugInfo() override;

 private:
  // The keys are pointers, but the hash and equality given here must go by the identifier itself:
  // queries look up with a temporary pointer to the caller's object, never with the stored one.
  std::unordered_map<FWFControlGroupIdentifierRef, MXKEventLogStoreRecordsByPair, MXKObjectKeyHash, MXKObjectKeyEqual>
      recordsByCourse_;
};
