#pragma once
// Whether this computer is of a device platform: the tablet platform asks
// isTabrix, the desktop platform isVarnix; any other platform is not this one.

#include "platform/lessonarykit/values/LSKDevicePlatform.h"

class MXKPlatformPrimitives;

bool lvm_currentPlatformMatches(MXKPlatformPrimitives& primitives, long platform);
