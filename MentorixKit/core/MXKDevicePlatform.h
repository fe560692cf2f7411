#pragma once
// The running process and printable names in the class-management
// framework's device-platform numbering: 0 unknown, 1 Tabrix, 2 Varnix,
// 3 Screenix, 4 Wristix.

#include <string>

// 1 on the mobile system, else 2 on the desktop one, else 0. Reads the
// installed primitives.
long MXKCurrentPlatform();
// The name of a value; "InvalidLSKDevicePlatform" for any other number.
std::string MXK_NSStringFromLSKDevicePlatform(long platform);
inline long MXK_LSKDevicePlatformFromLSKDevicePlatform(long platform) { return platform; }
