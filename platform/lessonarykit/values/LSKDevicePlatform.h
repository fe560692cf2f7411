#pragma once
// The kinds of device the class-management framework tells apart.

enum LSKDevicePlatform : long {
  LSKDevicePlatformUnknown = 0,
  LSKDevicePlatformTabrix = 1,
  LSKDevicePlatformVarnix = 2,
  LSKDevicePlatformScreenix = 3,
  LSKDevicePlatformWristix = 4,
};
