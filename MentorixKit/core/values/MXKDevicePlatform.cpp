/*
 * Maps the installed platform primitive to a device-platform number, and such numbers to names.
 * The primitive is asked anew on each call, so the result follows whichever one is installed;
 * without one the platform is Unknown.
 */
#include "MentorixKit/core/values/MXKDevicePlatform.h"

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"

LSKDevicePlatform MXKCurrentPlatform() {
  auto platform = MXK::P()->platform();
  if (!platform) return LSKDevicePlatformUnknown;
  if (platform->isTabrix()) return LSKDevicePlatformTabrix;
  if (platform->isVarnix()) return LSKDevicePlatformVarnix;
  return LSKDevicePlatformUnknown;
}

std::string MXK_NSStringFromLSKDevicePlatform(LSKDevicePlatform platform) {
  switch (platform) {
    case LSKDevicePlatformUnknown: return "Unknown";
    case LSKDevicePlatformTabrix: return "Tabrix";
    case LSKDevicePlatformVarnix: return "Varnix";
    case LSKDevicePlatformScreenix: return "Screenix";
    case LSKDevicePlatformWristix: return "Wristix";
  }
  // Reached only by a number outside the listed values, for instance one cast to the enum.
  return "InvalidLSKDevicePlatform";
}
