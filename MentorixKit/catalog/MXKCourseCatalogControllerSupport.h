#pragma once
// What the catalog controller's files share: its log, the classes a stored
// catalog may decode to, and the key that tells courses apart.

#include <cstdint>
#include <utility>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFUUID.h"

namespace mxk_course_catalog_controller {

inline const PFLogger& logger() {
  static const PFLogger log("com.vorel.lessonary", "General");
  return log;
}

inline const PFAllowedClasses& catalogClasses() {
  static const PFAllowedClasses classes{"MXKCourseCatalog"};
  return classes;
}

using CourseKey = std::pair<PFUUID, std::uint16_t>;
inline CourseKey keyOf(const FWFControlGroupIdentifier& identifier) {
  return {identifier.organizationUUID(), identifier.groupID()};
}

}  // namespace mxk_course_catalog_controller
