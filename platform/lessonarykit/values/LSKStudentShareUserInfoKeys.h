#pragma once
// A student device's share to the teacher: the notification its connection
// carries (re-posted in the daemon with the device's record as object) and
// the keys of its user info. Both ends of a device connection compile these
// same strings.

// Posted by a device in class when its student shares a web link or files.
inline constexpr const char* LSKStudentDidShareURLNotificationName = "LSKStudentDidShareURL";
// The shared web link (text); absent for files.
inline constexpr const char* LSKSharedURLUserInfoKey = "LSKSharedURL";
// The name of the item (text).
inline constexpr const char* LSKSharedURLDisplayNameUserInfoKey = "LSKSharedURLDisplayName";
// The preview image's bytes (data).
inline constexpr const char* LSKSharedURLPreviewImageDataUserInfoKey = "LSKSharedURLPreviewImageData";
// The bundle identifier of the app that shared (text).
inline constexpr const char* LSKSharedURLSourceBundleIdentifierUserInfoKey = "LSKSharedURLSourceBundleIdentifier";
// The files offered for download: an array of LSKResource dictionary forms.
inline constexpr const char* LSKSharedURLResourcesKey = "LSKSharedURLResources";
