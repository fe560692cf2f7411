#pragma once
// The library's own errors ("MentorixKit.error") and warnings
// ("MentorixKit.warning"), with localized descriptions from the table
// "MXKErrors". Codes, texts and argument keys cross from the daemon to the
// app inside task results, so they are fixed.

#include <string>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"

inline constexpr const char* MXKErrorDomain = "MentorixKit.error";
inline constexpr const char* MXKWarningDomain = "MentorixKit.warning";

// The development-language description, beside the localized one.
inline constexpr const char* MXKDescriptionKey = "NSDescriptionKey";

// User-info keys whose values the texts embed.
inline constexpr const char* MXKInvalidParameterErrorKey = "InvalidParameter";
inline constexpr const char* MXKIdentifierErrorKey = "Identifier";
inline constexpr const char* MXKExpectedClassErrorKey = "ExpectedClass";
inline constexpr const char* MXKActualClassErrorKey = "ActualClass";
inline constexpr const char* MXKUnexpectedValueErrorKey = "UnexpectedValue";
inline constexpr const char* MXKHTTPStatusCodeErrorKey = "HTTPStatusCode";
// Error 153: the format version the agenda file needs (an MXKAgendaVersion,
// or its dictionary form, which is what crosses the daemon connection) and
// the file's display name.
inline constexpr const char* MXKRequiredAgendaVersionErrorKey = "RequiredAgendaVersion";
inline constexpr const char* MXKFileDisplayNameErrorKey = "FileDisplayName";

enum MXKErrorCode : long {
  MXKErrorCodeUnknown = 1,
  MXKErrorCodeCourseMismatch = 2,
  MXKErrorCodeStudentDevicePairNotFound = 3,
  MXKErrorCodeStudentDevicePairOffline = 4,
  MXKErrorCodeNotBrowsing = 5,
  MXKErrorCodeInvalidConfiguration = 6,
  MXKErrorCodeCourseIdentifierNotUnique = 7,
  MXKErrorCodeStudentIdentifierNotUnique = 8,
  MXKErrorCodeDeviceGroupIdentifierNotUnique = 9,
  MXKErrorCodeCourseNotFound = 10,
  MXKErrorCodeGroupNotFound = 11,
  MXKErrorCodePeerNotAuthorized = 12,
  MXKErrorCodeNotConfiguredAsTeacher = 13,
  MXKErrorCodeNoConfiguration = 14,
  MXKErrorCodeAlreadyInInvitationMode = 15,
  MXKErrorCodeIdentityCertificateNotAvailable = 16,
  MXKErrorCodeCourseNotActive = 17,
  MXKErrorCodeOperationNotAvailableForUser = 18,
  MXKErrorCodeStudentNotFound = 19,
  MXKErrorCodeInvalidLink = 20,
  MXKErrorCodeInvalidDevice = 22,
  MXKErrorCodeInvitationSessionTimedOut = 23,
  MXKErrorCodeNoActivityData = 24,
  MXKErrorCodeSharedDeviceUnsupported = 25,
  MXKErrorCodeNotImplemented = 26,
  MXKErrorCodeSharedLinkExportFailed = 27,
  MXKErrorCodeCertificateNotFound = 28,
  MXKErrorCodeItemDisallowed = 29,
  MXKErrorCodeCertificateTooLarge = 30,
  MXKErrorCodeIdentityCreationFailed = 31,
  MXKErrorCodeCertificateNotTemporallyValid = 32,
  MXKErrorCodePrivateKeyUnavailable = 33,
  MXKErrorCodeHideUnsupported = 34,
  MXKErrorCodeContextProviderServiceNotFound = 35,
  MXKErrorCodeNoActiveInvitationSession = 36,
  MXKErrorCodeNoActiveDirectorySearch = 37,
  MXKErrorCodeVSMClassModificationUnsupported = 38,
  MXKErrorCodeLocationNotFound = 39,
  MXKErrorCodeNotConnectedToInternet = 40,
  MXKErrorCodeUnexpectedClass = 41,
  MXKErrorCodeUnexpectedValue = 42,
  MXKErrorCodeNoBeamcastDevice = 43,
  MXKErrorCodeUserCancelledPrompt = 44,
  MXKErrorCodeUserDeclinedInvitation = 45,
  MXKErrorCodeUnavailableInMode = 46,
  MXKErrorCodeRequiresProximity = 47,
  MXKErrorCodeDirectoryURLRequired = 48,
  MXKErrorCodeFileNotFound = 49,
  MXKErrorCodeFileMissingResources = 50,
  MXKErrorCodeAgendaStoreNotObserving = 51,
  MXKErrorCodeBookmarkInaccessible = 52,
  MXKErrorCodeNimbraAccountRequired = 53,
  MXKErrorCodeAuthorizationTokensExpired = 100,
  MXKErrorCodeRequestForbidden = 101,
  MXKErrorCodeRequestNotAuthorized = 102,
  MXKErrorCodeRequestMalformed = 103,
  MXKErrorCodeServerInternalError = 104,
  MXKErrorCodeServiceUnavailable = 105,
  MXKErrorCodeClientError = 106,
  MXKErrorCodeUnsuccessfulHTTPStatusCode = 107,
  MXKErrorCodeEmptyResponseBody = 108,
  MXKErrorCodeNoDataForItem = 109,
  MXKErrorCodeAgendaFileMalformed = 150,
  MXKErrorCodeFileNameExists = 151,
  MXKErrorCodeTooManyFilesWithName = 152,
  MXKErrorCodeAgendaFileVersionUnsupported = 153,
  MXKErrorCodeNimbraAgendaMigrationFailed = 154,
};

// An error of MXKErrorDomain; never empty. The code's text, formatted with
// its arguments from `userInfo`, is added under the localized-description
// key and MXKDescriptionKey wherever the caller did not give its own; a user
// info that already holds both is used unchanged, as is one for a number
// that is not a code.
PFErrorRef MXKErrorWithCodeAndUserInfo(long code, const PFValue::Dictionary* userInfo);
inline PFErrorRef MXKErrorWithCodeAndUserInfo(long code, const PFValue::Dictionary& userInfo) {
  return MXKErrorWithCodeAndUserInfo(code, &userInfo);
}
PFErrorRef MXKError(long code);

// An error of MXKWarningDomain (codes 1 to 3), made the same way.
PFErrorRef MXKWarningWithCodeAndUserInfo(long code, const PFValue::Dictionary* userInfo);
inline PFErrorRef MXKWarningWithCodeAndUserInfo(long code, const PFValue::Dictionary& userInfo) {
  return MXKWarningWithCodeAndUserInfo(code, &userInfo);
}
inline PFErrorRef MXKWarningAndUserInfo(long code, const PFValue::Dictionary& userInfo) {
  return MXKWarningWithCodeAndUserInfo(code, &userInfo);
}
PFErrorRef MXKWarning(long code);

// Errors of the neighbouring frameworks, made by their own constructors.
PFErrorRef MXKKXTError(long code);
PFErrorRef MXKLSKError(long code);
PFErrorRef MXKLSKErrorAndUserInfo(long code, const PFValue::Dictionary& userInfo);
// The class-management framework's error 2 naming `parameterName` under
// kLSKInvalidParameterErrorKey.
PFErrorRef MXKInvalidParameter(const std::string& parameterName);

// The error's localized description, except that the class-management
// framework's "not connected to the Internet" (156) names this kind of
// computer.
std::string MXKPlatformLocalizedErrorDescription(const PFErrorRef& error);
