/*
 * Names each action by a short string constant that the item factories and filters share. Being
 * inline constexpr, the constants can be included from many source files without duplicate
 * definitions. MXKActionItem compares them through std::string_view, so a match is by characters,
 * exact and case-sensitive, and not by pointer.
 */
#pragma once
// The identifiers of the teacher's actions, as toolbars, menus and agenda
// items name them.

inline constexpr const char* MXKActionIdentifierInviteStudents = "Invite";
inline constexpr const char* MXKActionIdentifierAddStudents = "Add";
inline constexpr const char* MXKActionIdentifierAssign = "Assign";
inline constexpr const char* MXKActionIdentifierUnassign = "Unassign";
inline constexpr const char* MXKActionIdentifierHide = "Hide";
inline constexpr const char* MXKActionIdentifierOpen = "Open";
inline constexpr const char* MXKActionIdentifierNavigate = "Navigate";
inline constexpr const char* MXKActionIdentifierLock = "Lock";
inline constexpr const char* MXKActionIdentifierUnlock = "Unlock";
inline constexpr const char* MXKActionIdentifierLogOut = "LogOut";
inline constexpr const char* MXKActionIdentifierMute = "Mute";
// The value need not follow the constant's name: this one is "Share", and the one for ViewScreens
// is "Screens". Use the constant instead of spelling the string out.
inline constexpr const char* MXKActionIdentifierSharing = "Share";
inline constexpr const char* MXKActionIdentifierMore = "More";
inline constexpr const char* MXKActionIdentifierViewScreens = "Screens";
inline constexpr const char* MXKActionIdentifierDisplayMode = "DisplayMode";
inline constexpr const char* MXKActionIdentifierSelect = "Select";
inline constexpr const char* MXKActionIdentifierConnect = "Connect";
inline constexpr const char* MXKActionIdentifierDisconnect = "Disconnect";
inline constexpr const char* MXKActionIdentifierRemove = "Remove";
inline constexpr const char* MXKActionIdentifierEndClass = "EndClass";
inline constexpr const char* MXKActionIdentifierCancel = "Cancel";
inline constexpr const char* MXKActionIdentifierResetPassword = "ResetPassword";
inline constexpr const char* MXKActionIdentifierBeamcast = "Beamcast";
inline constexpr const char* MXKActionIdentifierStopBeamcast = "StopBeamcast";
// MXKActionItem's lookup by identifier has no branch for this value and returns null for it.
inline constexpr const char* MXKActionIdentifierUnknown = "Unknown";
