#pragma once
// Names of the notifications a student device sends through its connection
// (or that the daemon posts about a device), their user-info keys and the
// names of the device's own log events. Both ends of a device connection
// compile these same strings.

// The device's properties changed; the user info maps each changed property
// key (LSKDevice::allPropertyKeys) to its new value, a null for a cleared one.
inline constexpr const char* LSKDevicePropertiesDidChangeNotificationName = "LSKDevicePropertiesDidChange";
// New log events are waiting on a device; object: the device identifier.
inline constexpr const char* LSKLogEventsDidChangeNotificationName = "LSKLogEventsDidChange";
// A student changed what the teacher may do (screen observation); object:
// the device identifier.
inline constexpr const char* LSKStudentPermissionsDidChangeNotificationName = "LSKStudentPermissionsDidChange";

// Posted on a running request while the device asks its student for consent.
inline constexpr const char* LSKOperationDidBeginPromptingForRequestPermissionNotificationName =
    "LSKOperationDidBeginPromptingForRequestPermission";
inline constexpr const char* LSKOperationDidEndPromptingForRequestPermissionNotificationName =
    "LSKOperationDidEndPromptingForRequestPermission";

// The course invitation exchange on a running LSKInviteToCourseRequest.
// Device to teacher: the student accepted, with the PIN typed and a
// dictionary describing the student.
inline constexpr const char* LSKInviteToCourseDidAcceptNotificationName = "LSKInviteToCourseDidAccept";
// Teacher to device: the enrolment is complete (no user info).
inline constexpr const char* LSKInviteToCourseDidSucceedNotificationName = "LSKInviteToCourseDidSucceed";
// Teacher to device: the acceptance was refused, with a reason.
inline constexpr const char* LSKInviteToCourseDidFailNotificationName = "LSKInviteToCourseDidFail";
inline constexpr const char* LSKInviteToCoursePinUserInfoKey = "LSKInviteToCoursePin";
inline constexpr const char* LSKInviteToCourseStudentInformationUserInfoKey = "LSKInviteToCourseStudentInformation";
inline constexpr const char* LSKInviteToCourseReasonUserInfoKey = "LSKInviteToCourseReason";
inline constexpr const char* LSKInviteToCourseFailureReasonInvalidPin = "InvalidPin";
inline constexpr const char* LSKInviteToCourseFailureReasonInvalidConfiguration = "InvalidConfiguration";

// The share targets a browse request sees changed; the user info holds the
// array of the targets' dictionary forms.
inline constexpr const char* LSKShareTargetsDidChangeNotificationName = "LSKShareTargetsDidChange";
inline constexpr const char* LSKShareTargetsUserInfoKey = "LSKShareTargets";

// Log event of a device whose open apps changed: the bundle identifiers of
// all open apps (array of strings), the frontmost one (string) and the
// device's platform (number).
inline constexpr const char* LSKOpenAppsDidChangeEventName = "LSKOpenAppsDidChange";
inline constexpr const char* LSKOpenAppsDidChangeEventBundleIdentifiersUserInfoKey = "BundleIdentifiers";
inline constexpr const char* LSKOpenAppsDidChangeEventPrimaryBundleIdentifierUserInfoKey = "PrimaryBundleIdentifier";
inline constexpr const char* LSKOpenAppsDidChangeEventPlatformUserInfoKey = "Platform";

// Log event of a device whose lock state changed: the new lockState (number)
// and, while locked by a teacher, the label the lock screen shows (string).
inline constexpr const char* LSKLockStateDidChangeEventName = "LSKLockStateDidChange";
inline constexpr const char* LSKLockStateDidChangeEventLockStateUserInfoKey = "LockState";
inline constexpr const char* LSKLockStateDidChangeEventLockedByLabelUserInfoKey = "LockedByLabel";
