#pragma once
// The minimum device versions of a capability, at most one per system.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/core/values/MXKDeviceVersion.h"
#include "platform/foundation/PFComparisonResult.h"
#include "platform/foundation/PFObject.h"

class MXKDeviceVersionCohort : public PFObject {
 public:
  // Two versions of one system are a programming error.
  explicit MXKDeviceVersionCohort(const std::vector<std::shared_ptr<const MXKDeviceVersion>>& deviceVersions);

  const std::map<std::string, std::shared_ptr<const MXKDeviceVersion>>& deviceVersionsBySystemName() const {
    return versions_;
  }
  bool containsPlatformForDeviceVersion(const MXKDeviceVersion& version) const;
  // The cohort's version compared with the given one; asking for a system
  // the cohort lacks is a programming error.
  PFComparisonResult compareDeviceVersion(const MXKDeviceVersion& version) const;

 private:
  std::map<std::string, std::shared_ptr<const MXKDeviceVersion>> versions_;
};
