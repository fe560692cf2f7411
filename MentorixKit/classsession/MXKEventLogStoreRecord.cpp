#include "MentorixKit/classsession/MXKEventLogStoreRecord.h"

#include <cmath>
#include <functional>
#include <limits>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"

MXKEventLogStoreRecord::MXKEventLogStoreRecord(std::shared_ptr<LSKEventLog> eventLog, double dateOffset,
                                               std::optional<std::string> sessionToken,
                                               FWFControlGroupIdentifierRef courseIdentifier,
                                               MXKStudentDevicePairIdentifierRef pairIdentifier, PFDate creationDate,
                                               std::uint64_t platform,
                                               std::shared_ptr<const PFData> eventLogArchive)
    : eventLog_(std::move(eventLog)),
      dateOffset_(dateOffset),
      sessionToken_(std::move(sessionToken)),
      courseIdentifier_(std::move(courseIdentifier)),
      pairIdentifier_(std::move(pairIdentifier)),
      creationDate_(creationDate),
      platform_(platform),
      eventLogArchive_(std::move(eventLogArchive)) {
  if (!eventLog_) PFFatal(PFFormat("Invalid parameter not satisfying: %@", "eventLog"));
  if (!courseIdentifier_) PFFatal(PFFormat("Invalid parameter not satisfying: %@", "courseIdentifier"));
  if (!pairIdentifier_) PFFatal(PFFormat("Invalid parameter not satisfying: %@", "pairIdentifier"));
}

bool MXKEventLogStoreRecord::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  auto* record = dynamic_cast<const MXKEventLogStoreRecord*>(&other);
  return record && PFObjectsEqual(record->eventLog_, eventLog_) && record->sessionToken_ == sessionToken_ &&
         PFObjectsEqual(record->courseIdentifier_, courseIdentifier_) &&
         PFObjectsEqual(record->pairIdentifier_, pairIdentifier_) && record->creationDate_ == creationDate_ &&
         record->platform_ == platform_ &&
         std::fabs(record->dateOffset_ - dateOffset_) <= std::numeric_limits<double>::epsilon();
}

std::size_t MXKEventLogStoreRecord::hash() const {
  return eventLog_->hash() ^ (sessionToken_ ? std::hash<std::string>()(*sessionToken_) : 0) ^
         courseIdentifier_->hash() ^ pairIdentifier_->hash() ^
         std::hash<double>()(creationDate_.timeIntervalSinceReferenceDate()) ^ std::hash<std::uint64_t>()(platform_);
}

std::string MXKEventLogStoreRecord::description() const {
  return PFFormat("<%@: %p { course = %@, pair = %@, created = %@, offset = %f, platform = %llu, log = %@ }>",
                  className(), static_cast<const void*>(this), courseIdentifier_->stringValue(),
                  pairIdentifier_->stringValue(), creationDate_.description(), dateOffset_,
                  static_cast<unsigned long long>(platform_), eventLog_->description());
}
