/*
 * Builds complete device profiles from a number alone, with no randomness and no stored state, so
 * the same number gives the same device on each run. profileForIndex chooses the kind, the tablet
 * and desktop functions fill in that kind's fixed values, and both leave the person to addUser.
 */
#include "platform/lessonarykit/student/LSKSimulatedDeviceProfile.h"

#include <cstdio>
#include <iterator>

namespace {
// Pads to three digits but does not cut longer numbers: 7 gives "Tablet 007" and 1234 gives
// "Tablet 1234". A prefix too long for the buffer would be shortened, not overrun it.
std::string numbered(const char* prefix, std::size_t number) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %03zu", prefix, number);
  return text;
}

// Made-up names, so that a simulated class reads as one. The lists' lengths
// have no common factor: number n and n + 240 are the first to share both
// names, and no two of the first 15 share either.
constexpr const char* kGivenNames[] = {"Amara", "Bruno", "Chiara", "Dario", "Elif",  "Farid", "Greta", "Hugo",
                                       "Ines",  "Jonas", "Keiko",  "Lior",  "Maren", "Nilo",  "Oksana", "Pavel"};
// A sixteenth name here would make both lists equally long, and full names would then repeat after
// 16 devices instead of 240.
constexpr const char* kFamilyNames[] = {"Aldana", "Brenner", "Castell", "Dunmore",  "Eskola", "Ferreira", "Galloway", "Holm",
                                        "Iversen", "Jaramillo", "Kowal", "Lindqvist", "Moreau", "Novak",   "Okafor"};

// Number 17 has index 16, which gives given name 16 % 16 = 0 and family name 16 % 15 = 1: "Amara
// Brenner", with the identifier "student-017".
void addUser(LSKSimulatedDeviceProfile& profile, std::size_t number) {
  char identifier[64];
  std::snprintf(identifier, sizeof identifier, "student-%03zu", number);
  profile.userBaseIdentifier = identifier;
  // Numbers start at 1. Without the test, 0 would wrap round to the largest size_t; with it,
  // number 0 gets the same names as number 1.
  const std::size_t index = number == 0 ? 0 : number - 1;
  profile.userGivenName = kGivenNames[index % std::size(kGivenNames)];
  profile.userFamilyName = kFamilyNames[index % std::size(kFamilyNames)];
  profile.userDisplayName = profile.userGivenName + " " + profile.userFamilyName;
  profile.userVorelID = std::string(identifier) + "@school.example";
}
}  // namespace

LSKSimulatedDeviceProfile LSKSimulatedDeviceProfile::tabletProfile(std::size_t number) {
  LSKSimulatedDeviceProfile profile;
  profile.platform = LSKDevicePlatformTabrix;
  profile.name = numbered("Tablet", number);
  profile.systemVersion = "17.4";
  profile.ephemeralMultiUser = true;
  profile.installedApplications = {
      {"com.vorel.mobilebrovia", "17.4", "1740", "Brovia"},
      {"com.vorel.notes", "4.2", "420", "Notes"},
      {"com.vorel.keynote", "13.1", "1310", "Slides"},
      {"org.example.maths", "2.0.1", "201", "Maths Lab"},
      {"org.example.reader", "5.3", "530", "Reader"},
  };
  // Has to match a bundle identifier in the list above.
  profile.browserBundleIdentifier = "com.vorel.mobilebrovia";
  profile.beamcastRoutes = {{"room-tv-screen", "Room TV", "4321"}, {"speaker-audio", "Speaker", ""}};
  profile.screenWidth = 1024;
  profile.screenHeight = 768;
  // Spreads the levels from 0.50 to 0.99: number 7 gets 0.57, and number 50 is back at 0.50.
  profile.batteryLevel = 0.5 + static_cast<double>(number % 50) / 100.0;
  addUser(profile, number);
  return profile;
}

LSKSimulatedDeviceProfile LSKSimulatedDeviceProfile::desktopProfile(std::size_t number) {
  LSKSimulatedDeviceProfile profile;
  profile.platform = LSKDevicePlatformVarnix;
  profile.name = numbered("Desktop", number);
  profile.systemVersion = "14.4";
  profile.ephemeralMultiUser = false;
  profile.installedApplications = {
      {"com.vorel.webview", "17.4", "19618", "Web"},
      {"com.vorel.textedit", "1.19", "119", "Text"},
      {"org.example.maths", "2.0.1", "201", "Maths Lab"},
      {"org.example.paint", "3.7", "37", "Paint"},
  };
  profile.browserBundleIdentifier = "com.vorel.webview";
  profile.beamcastRoutes = {{"room-tv-screen", "Room TV", "4321"}};
  profile.screenWidth = 1440;
  profile.screenHeight = 900;
  profile.batteryLevel = 1.0;
  addUser(profile, number);
  return profile;
}

LSKSimulatedDeviceProfile LSKSimulatedDeviceProfile::profileForIndex(std::size_t index) {
  const std::size_t number = index + 1;
  // Indexes 0 and 1 give tablets 001 and 002, index 2 gives "Desktop 003". Both kinds share one
  // numbering, so no two devices of a crowd have the same user identifier.
  return number % 3 == 0 ? desktopProfile(number) : tabletProfile(number);
}
