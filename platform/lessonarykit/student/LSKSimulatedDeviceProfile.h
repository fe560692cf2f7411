#pragma once
// What a simulated device is when it is first made: its kind, name and
// system, its user, installed apps, screen and casting routes. The crowd
// makes one per device from the device's number; tests make their own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/lessonarykit/values/LSKDevicePlatform.h"

struct LSKSimulatedApplication {
  std::string bundleIdentifier;
  std::string shortVersionString;
  std::string bundleVersion;
  std::string displayName;
};

struct LSKSimulatedBeamcastRoute {
  std::string UID;
  std::string name;
  // The code the receiver shows; empty for a route without one.
  std::string PIN;
};

struct LSKSimulatedDeviceProfile {
  std::int64_t platform = LSKDevicePlatformTabrix;
  std::string name;
  std::string systemVersion;
  std::string localeIdentifier = "en_US";
  // A shared device: users log in and out of it.
  bool ephemeralMultiUser = true;

  // The user logged in when the device is made.
  std::string userBaseIdentifier;
  std::string userDisplayName;
  std::string userGivenName;
  std::string userFamilyName;
  std::optional<std::string> userVorelID;

  std::vector<LSKSimulatedApplication> installedApplications;
  // Installed apps the device lists but cannot describe when asked for
  // their records (ones still being installed, say).
  std::set<std::string> undescribableApplications;
  // The app the platform opens links in.
  std::string browserBundleIdentifier;
  std::vector<LSKSimulatedBeamcastRoute> beamcastRoutes;

  // The primary display in points.
  int screenWidth = 1024;
  int screenHeight = 768;
  double batteryLevel = 0.8;

  // The profile of device number `index` (from 0): every third device a
  // desktop, the others tablets; names and users numbered from 1.
  static LSKSimulatedDeviceProfile profileForIndex(std::size_t index);
  // A tablet or desktop of the given number.
  static LSKSimulatedDeviceProfile tabletProfile(std::size_t number);
  static LSKSimulatedDeviceProfile desktopProfile(std::size_t number);
};
