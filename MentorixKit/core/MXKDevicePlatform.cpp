/*
 * Finds the running platform's number from the installed primitives and turns such numbers into
 * names.
 */
#include "MentorixKit/core/MXKDevicePlatform.h"

#include "MentorixKit/core/MXK.h"
#include "MentorixKit/core/MXKPlatformPrimitives.h"
#include "MentorixKit/core/MXKPrimitives.h"

long MXKCurrentPlatform() {
  auto platform = MXK::P()->platform();
  // With no platform primitives installed the answer is 0, the same as for an unknown system.
  if (!platform) return 0;
  if (platform->isTabrix()) return 1;
  if (platform->isVarnix()) return 2;
  return 0;
}

std::string MXK_NSStringFromLSKDevicePlatform(long platform) {
  switch (platform) {
    case 0: return "Unknown";
    case 1: return "Tabrix";
    case 2: return "Varnix";
    case 3: return "Screenix";
    case 4: return "Wristix";
    // Negative numbers land here too.
    default: return "InvalidLSKDevicePlatform";
  }
}
