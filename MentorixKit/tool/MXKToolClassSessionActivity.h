#pragma once
// What the activity command prints of a class session's activity: the
// session's dates and, for each attended student-device pair in order, the
// apps it had open and when, with the names the command found for the
// students and apps: the plain form the command fills from the daemon's
// answers and builds its tables on.

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKApplicationDescriptor.h"
#include "MentorixKit/core/values/MXKDateRange.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"

struct MXKToolAppActivity {
  std::shared_ptr<const MXKApplicationDescriptor> appDescriptor;
  MXKDateRangeRef dateRange;
  std::string appName;  // empty when no record of the app is at hand
};

struct MXKToolAttendedPair {
  MXKStudentDevicePairIdentifierRef pairIdentifier;
  std::string studentName;  // empty when the student is unknown
  std::vector<MXKToolAppActivity> appTimeline;  // in any order
};

struct MXKToolClassSessionActivity {
  MXKDateRangeRef dateRange;
  std::vector<MXKToolAttendedPair> attendedPairs;  // in attended order
};
