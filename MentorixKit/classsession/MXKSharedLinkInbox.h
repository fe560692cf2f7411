#pragma once
// What the class session needs of the shared-links inbox, which lives in a
// module above it: the course new items are filed under and who each
// sending device belongs to, both replaced whenever the active course
// changes (none while no class is active).

#include <memory>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"

class MXKDeviceToStudentMapping;

class MXKSharedLinkInbox {
 public:
  virtual ~MXKSharedLinkInbox() = default;
  virtual void setActiveCourseIdentifier(FWFControlGroupIdentifierRef identifier) = 0;
  virtual void setDeviceToStudentMapping(std::shared_ptr<MXKDeviceToStudentMapping> mapping) = 0;
};
