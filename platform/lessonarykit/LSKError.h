#pragma once
// Errors of the class-management layer: one domain, numeric codes that the
// callers compare, and English texts for the codes in use. The texts are not
// put into the user info, so an error carries exactly the user info it was
// made with; PFError::localizedDescription finds them through the domain.

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"

inline constexpr const char* LSKErrorDomain = "LSKErrorDomain";

// User-info keys; their values are the names peers use.
inline constexpr const char* kLSKInvalidParameterErrorKey = "kLSKInvalidParameterErrorKey";
inline constexpr const char* kLSKItemNameErrorKey = "kLSKItemNameErrorKey";
// Dictionary from an item's identifier to the error of that item (code 29).
inline constexpr const char* LSKPartialErrorsByItemIdentifierKey = "LSKPartialErrorsByItemIdentifier";

enum LSKErrorCode : long {
  LSKErrorUnknown = 1,
  LSKErrorInvalidParameter = 2,
  LSKErrorItemNotFound = 3,
  LSKErrorDeviceNotReachable = 4,
  LSKErrorItemNotModifiable = 5,
  LSKErrorMissingCredentials = 8,
  LSKErrorInvalidCertificateData = 11,
  LSKErrorMissingItem = 12,
  LSKErrorDeclinedByDevice = 18,
  LSKErrorKeychainAddFailed = 20,
  LSKErrorFileCopyFailed = 27,
  LSKErrorPartialFailure = 29,
  LSKErrorTimedOut = 32,
  LSKErrorScreenReaderEnabled = 21,
  LSKErrorServiceUnavailable = 39,
  LSKErrorRequiresProximity = 47,
  LSKErrorNotLoggedIn = 106,
  LSKErrorScreenObservationDeclined = 108,
  LSKErrorScreenObservationNeedsConsent = 109,
  LSKErrorPermissionDenied = 110,
  LSKErrorUnsupported = 112,
  LSKErrorUnableToOpenItem = 115,
  LSKErrorAppNotInstalled = 122,
  LSKErrorUnableToOpenApp = 123,
  LSKErrorUnableToOpenURL = 124,
  LSKErrorUnableToMute = 125,
  LSKErrorUnableToLockInApp = 127,
  LSKErrorBeamcastPasswordRequired = 128,
  LSKErrorIncorrectBeamcastPassword = 129,
  LSKErrorDeviceDisconnectedByTeacher = 130,
  LSKErrorNetworkUnavailable = 155,
  LSKErrorNotConnectedToInternet = 156,
  LSKErrorUnexpectedStudent = 202,
  LSKErrorWeakWirelessSignal = 300,
  LSKErrorMissingMentorixCertificate = 350,
  // The relay service's refusals.
  LSKErrorRelayonAccountUnknown = 360,
  LSKErrorRelayonQueueFull = 361,
  LSKErrorRelayonAccountCutOff = 362,
  LSKErrorRelayonRefused = 363,
};

PFErrorRef LSKErrorWithCodeAndUserInfo(long code, PFValue::Dictionary userInfo = {});
// Code 2 naming the parameter at fault under kLSKInvalidParameterErrorKey.
PFErrorRef LSKInvalidParameterError(const std::string& parameterName);
// The code naming the item at fault under kLSKItemNameErrorKey (item not
// found, item not modifiable).
PFErrorRef LSKErrorWithCodeAndItemName(long code, const std::string& itemName);

// The English text of a code of the domain, or nothing for a code without one.
// Codes 2 and 12 name the parameter or item when the user info holds it.
std::optional<std::string> LSKErrorDescription(long code, const PFValue::Dictionary& userInfo = {});
