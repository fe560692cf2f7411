#pragma once
// Names of the managed features whose restriction the feature data store
// answers, and the answers.

#include <cstdint>

struct LSKRestrictions {
  // Whether screenshots may be taken on this computer.
  static constexpr const char* screenShotAllowed = "allowScreenShot";
  // Whether the screen may be observed remotely.
  static constexpr const char* remoteScreenObservationAllowed = "allowRemoteScreenObservation";
  // Whether the teacher may observe students' screens.
  static constexpr const char* lessonaryScreenObservationAllowed = "allowLessonaryScreenObservation";
};

// Answer of LSKFeatureDataStoreProtocol::boolRestrictionForFeature.
enum class LSKRestrictionValue : std::int32_t {
  NotSet = 0,      // no restriction configured
  Allowed = 1,     // explicitly allowed
  NotAllowed = 2,  // explicitly not allowed
};
