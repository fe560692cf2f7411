#pragma once
// What the activity command prints of a class session's activity: the
// session's dates and, for each attended student-device pair in order, the
// apps it had open and when. The daemon's activity value is not among the
// payloads yet; this plain form is filled from it once it is, and is what
// the command's tables are built and tested on.

#include <memory>
#include <vector>

#include "MentorixKit/apps_sharing/MXKApplicationDescriptor.h"
#include "MentorixKit/core/values/MXKDateRange.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"

struct MXKToolAppActivity {
  std::shared_ptr<const MXKApplicationDescriptor> appDescriptor;
  MXKDateRangeRef dateRange;
};

struct MXKToolAttendedPair {
  MXKStudentDevicePairIdentifierRef pairIdentifier;
  std::vector<MXKToolAppActivity> appTimeline;  // in any order
};

struct MXKToolClassSessionActivity {
  MXKDateRangeRef dateRange;
  std::vector<MXKToolAttendedPair> attendedPairs;  // in attended order
};
