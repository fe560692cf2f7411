#pragma once
// One event log fetched from one student device pair at one moment, as the
// event-log store keeps it. Immutable.
//
// Equal when the event logs, session tokens, courses, pairs, creation dates
// and platforms are equal and the date offsets differ by at most the double
// epsilon. The hash leaves the offset out, so that records equal within the
// epsilon hash alike.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/values/LSKEventLog.h"

class MXKEventLogStoreRecord : public PFObject {
 public:
  // The event log, course, pair and creation date are required (a missing
  // one is a programming error). `eventLogArchive`, when given, is the
  // keyed archive the log arrived in: the log itself or the device's whole
  // answer (an LSKFetchLogEventsResultObject) as it sent it; the store keeps
  // those bytes instead of archiving the log again.
  MXKEventLogStoreRecord(std::shared_ptr<LSKEventLog> eventLog, double dateOffset,
                         std::optional<std::string> sessionToken, FWFControlGroupIdentifierRef courseIdentifier,
                         MXKStudentDevicePairIdentifierRef pairIdentifier, PFDate creationDate, std::uint64_t platform,
                         std::shared_ptr<const PFData> eventLogArchive = nullptr);

  const std::shared_ptr<LSKEventLog>& eventLog() const { return eventLog_; }
  // The teacher's clock minus the device's at the fetch, in seconds; 0 when unknown.
  double dateOffset() const { return dateOffset_; }
  const std::optional<std::string>& sessionToken() const { return sessionToken_; }
  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  const MXKStudentDevicePairIdentifierRef& pairIdentifier() const { return pairIdentifier_; }
  PFDate creationDate() const { return creationDate_; }
  std::uint64_t platform() const { return platform_; }
  // Not part of equality: the same log may come in different bytes.
  const std::shared_ptr<const PFData>& eventLogArchive() const { return eventLogArchive_; }

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  std::shared_ptr<LSKEventLog> eventLog_;
  double dateOffset_;
  std::optional<std::string> sessionToken_;
  FWFControlGroupIdentifierRef courseIdentifier_;
  MXKStudentDevicePairIdentifierRef pairIdentifier_;
  PFDate creationDate_;
  std::uint64_t platform_;
  std::shared_ptr<const PFData> eventLogArchive_;
};

using MXKEventLogStoreRecordRef = std::shared_ptr<const MXKEventLogStoreRecord>;
