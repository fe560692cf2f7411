/*
 * Holds versions in a map keyed by system name and compares other versions with the entry for
 * their system. Comparing requires that entry to exist, so callers check
 * containsPlatformForDeviceVersion first.
 */
#include "MentorixKit/catalog/MXKDeviceVersionCohort.h"

#include "platform/foundation/PFAssert.h"

MXKDeviceVersionCohort::MXKDeviceVersionCohort(
    const std::vector<std::shared_ptr<const MXKDeviceVersion>>& deviceVersions) {
  for (const auto& version : deviceVersions) {
    PF_ASSERT(versions_.emplace(version->systemName(), version).second,
              "Cannot create a version cohort with multiple versions for the same platform");
  }
}

bool MXKDeviceVersionCohort::containsPlatformForDeviceVersion(const MXKDeviceVersion& version) const {
  return versions_.count(version.systemName()) > 0;
}

PFComparisonResult MXKDeviceVersionCohort::compareDeviceVersion(const MXKDeviceVersion& version) const {
  auto it = versions_.find(version.systemName());
  PF_ASSERT(it != versions_.end(), "This cohort does not contain version information for platform %@",
            version.systemName());
  return it->second->compare(version);
}

// Declared with the version; lives here beside the cohort it reads.
bool MXKDeviceVersion::isAtLeastInCohort(const MXKDeviceVersionCohort& cohort) const {
  // The cohort's version is the left operand: a minimum of 14 against 15 is ascending and passes,
  // 16 against 15 is descending and fails. The first test also keeps an unlisted system from
  // reaching the assertion in compareDeviceVersion.
  return cohort.containsPlatformForDeviceVersion(*this) &&
         cohort.compareDeviceVersion(*this) != PFComparisonResult::Descending;
}
