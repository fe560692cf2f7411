#pragma once
// What the catalog controller's files share: its log, the classes a stored
// catalog may decode to, and the key that tells courses apart.

#include <cstdint>
#include <utility>

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFUUID.h"

namespace mxk_course_catalog_controller {

inline const PFAllowedClasses& catalogClasses() {
  static const PFAllowedClasses classes{"MXKCourseCatalog"};
  return classes;
}

using CourseKey = std::pair<PFUUID, std::uint16_t>;
inline CourseKey keyOf(const FWFControlGroupIdentifier& identifier) {
  return {identifier.organizationUUID(), identifier.groupID()};
}

}  // namespace mxk_course_catalog_controller
