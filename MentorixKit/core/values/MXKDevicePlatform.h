#pragma once
// The running process and printable names in the class-management
// framework's device-platform numbering.

#include <string>

#include "platform/lessonarykit/values/LSKDevicePlatform.h"

// Tabrix on the mobile system, else Varnix on the desktop one, else Unknown.
// Reads the installed primitives.
LSKDevicePlatform MXKCurrentPlatform();
// The name of a value; "InvalidLSKDevicePlatform" for any other number.
std::string MXK_NSStringFromLSKDevicePlatform(LSKDevicePlatform platform);
inline LSKDevicePlatform MXK_LSKDevicePlatformFromLSKDevicePlatform(LSKDevicePlatform platform) { return platform; }
