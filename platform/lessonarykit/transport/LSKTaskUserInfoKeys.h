#pragma once
// Keys of the user info the two ends of a device connection exchange when it
// opens: what a teacher's task client tells a student device in its hello,
// and what the device's task server answers in its welcome. Both ends
// compile these same strings.

// Teacher to device.
// The teacher computer's platform (a number).
inline constexpr const char* LSKTaskClientMentorixPlatformUserInfoKey = "LSKTaskClientMentorixPlatform";
// The teacher app's short version string.
inline constexpr const char* LSKTaskClientMentorixLessonaryAppVersionUserInfoKey =
    "LSKTaskClientMentorixLessonaryAppVersion";
// The teacher computer's system version.
inline constexpr const char* LSKTaskClientMentorixOSVersionUserInfoKey = "LSKTaskClientMentorixOSVersion";
// A flag: the connection may not carry file transfers (set unless it is on
// the local network).
inline constexpr const char* LSKTaskClientMentorixDisallowsLessonarySendletOverLocalNetworkKey =
    "LSKTaskClientMentorixDisallowsLessonarySendletOverLocalNetwork";
// The teacher's identifier (a string).
inline constexpr const char* LSKTaskClientMentorixIdentifierUserInfoKey = "LSKTaskClientMentorixIdentifier";
// The class session's token (a string).
inline constexpr const char* LSKTaskClientSessionTokenUserInfoKey = "LSKTaskClientSessionToken";
// The text form of the class session's identifier (FWFControlSessionIdentifier).
inline constexpr const char* LSKTaskClientSessionIdentifierUserInfoKey = "LSKTaskClientSessionIdentifier";
// The string "YES" on a connection the teacher has not authenticated.
inline constexpr const char* LSKTaskClientUntrustedKey = "LSKTaskClientUntrusted";

// Device to teacher.
// The identifier of the device's user before it is tied to a course; the
// user's identifier in a course is this, "/" and the course identifier's text.
inline constexpr const char* LSKTaskServerBaseStudentIdentifierUserInfoKey = "LSKTaskServerBaseStudentIdentifier";
