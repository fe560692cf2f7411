#pragma once
// The names and numbers under which a class is found on the local network.

#include <cstdint>

// DNS-SD type of the class-session service that the teacher daemon publishes
// and student devices browse for.
inline constexpr const char* LSKClassSessionServiceType = "_lessonary-class._tcp";
// DNS-SD type of the class-session beacon: a record of its own whose TXT data
// carries the session (or invitation), the leader's address and the flags.
inline constexpr const char* LSKClassSessionBeaconServiceType = "_lessonary-bcn._udp";
// The port of the class-session service.
inline constexpr std::uint16_t LSKLessonaryServicePortNumberV2 = 52731;
// The UUID of the invitation beacon that a PIN invitation session shows.
inline constexpr const char* LSKLessonaryServiceInvitationBeaconUUIDString = "6B0D2E5C-8F31-4C7A-9E52-3D1A7C40B9E8";
