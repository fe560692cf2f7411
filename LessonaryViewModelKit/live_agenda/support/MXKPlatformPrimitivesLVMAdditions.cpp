/*
 * Turns a device platform number into the matching question to the primitives; numbers outside the
 * two cases answer false.
 */
#include "LessonaryViewModelKit/live_agenda/support/MXKPlatformPrimitivesLVMAdditions.h"

#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"

bool lvm_currentPlatformMatches(MXKPlatformPrimitives& primitives, long platform) {
  switch (platform) {
    case LSKDevicePlatformTabrix: return primitives.isTabrix();
    case LSKDevicePlatformVarnix: return primitives.isVarnix();
    default: return false;
  }
}
