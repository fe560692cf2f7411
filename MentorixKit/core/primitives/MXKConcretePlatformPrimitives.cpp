#include "MentorixKit/core/primitives/MXKConcretePlatformPrimitives.h"

// This system runs only on the desktop operating system.
bool MXKConcretePlatformPrimitives::isVarnix() { return true; }

bool MXKConcretePlatformPrimitives::isTabrix() { return false; }

bool MXKConcretePlatformPrimitives::isTabrixSDKProcess() { return isTabrix(); }
