#pragma once
// What a student device can do, from its system version: bit 1 shows the
// course mascot and colour, bit 2 can be locked into an app, bit 4 can hide
// apps. The bits are computed on the first call and kept on that device
// object, so a record keeps the bits it was first asked for even if its
// version changes later.

#include <cstdint>

#include "platform/lessonarykit/values/LSKDevice.h"

enum MXKClientCapability : std::int64_t {
  MXKClientCapabilityMascotAndColor = 1 << 0,
  MXKClientCapabilityLockInApp = 1 << 1,
  MXKClientCapabilityHideApps = 1 << 2,
};

std::int64_t mxk_clientCapabilities(const LSKDevice& device);
// Tabrix 12.2 or Varnix 10.14.4.
bool mxk_supportsMascotAndColor(const LSKDevice& device);
// Tabrix 11.3; never a Varnix device.
bool mxk_supportsLockInApp(const LSKDevice& device);
// Tabrix 13.0 or Varnix 10.15.
bool mxk_supportsHideApps(const LSKDevice& device);
