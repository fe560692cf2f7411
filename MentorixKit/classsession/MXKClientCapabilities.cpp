/*
 * Derives a student device's capabilities from its system version and packs them into a bit mask.
 * The mask is cached on the device object, while the single mxk_supports tests compare the version
 * anew on each call, so the two can differ after a version change.
 */
#include "MentorixKit/classsession/MXKClientCapabilities.h"

#include <memory>

#include "MentorixKit/catalog/MXKDeviceVersionCohort.h"
#include "MentorixKit/core/values/MXKDeviceVersion.h"
#include "MentorixKit/core/values/MXKLSKDeviceAdditions.h"

namespace {
// The key the bits are kept under on a device object.
constexpr char kDeviceCapabilitiesKey[] = "DeviceCapabilitiesKey";

// `versions` holds one minimum per system. A system without an entry does not qualify, which is
// how lock-in-app excludes Varnix.
bool isAtLeast(const LSKDevice& device, const std::vector<std::shared_ptr<const MXKDeviceVersion>>& versions) {
  return mxk_deviceVersion(device)->isAtLeastInCohort(MXKDeviceVersionCohort(versions));
}
}  // namespace

bool mxk_supportsMascotAndColor(const LSKDevice& device) {
  return isAtLeast(device, {MXKDeviceVersion::Tabrix12_2(), MXKDeviceVersion::Varnix10_14_4()});
}

bool mxk_supportsLockInApp(const LSKDevice& device) { return isAtLeast(device, {MXKDeviceVersion::Tabrix11_3()}); }

bool mxk_supportsHideApps(const LSKDevice& device) {
  return isAtLeast(device, {MXKDeviceVersion::Tabrix13_0(), MXKDeviceVersion::Varnix10_15()});
}

std::int64_t mxk_clientCapabilities(const LSKDevice& device) {
  // A stored mask of 0 is still a non-null pointer, so a device without capabilities is cached
  // too.
  if (auto cached = std::static_pointer_cast<const std::int64_t>(device.associatedObject(kDeviceCapabilitiesKey))) {
    return *cached;
  }
  // Tabrix 12.2 gives 1 | 2 = 3; Varnix 10.15 gives 1 | 4 = 5.
  std::int64_t bits = 0;
  if (mxk_supportsMascotAndColor(device)) bits |= MXKClientCapabilityMascotAndColor;
  if (mxk_supportsLockInApp(device)) bits |= MXKClientCapabilityLockInApp;
  if (mxk_supportsHideApps(device)) bits |= MXKClientCapabilityHideApps;
  device.setAssociatedObject(kDeviceCapabilitiesKey, std::make_shared<std::int64_t>(bits));
  return bits;
}
