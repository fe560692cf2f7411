/*
 * Builds errors of the LSKErrorDomain and finds their texts on demand. A provider registered
 * during static initialisation passes an error's code and user info to LSKErrorDescription, which
 * first tries a text with a name in it and then the fixed table. The makers all end in
 * LSKErrorWithCodeAndUserInfo, so the domain is set in one place.
 */
#include "platform/lessonarykit/LSKError.h"

#include <map>

#include "platform/foundation/PFFormat.h"

namespace {
// The table is built on first use, so a text asked for while other static objects are still being
// set up is found too. A code added to the enum needs an entry here, or its description is
// nothing.
const std::map<long, const char*>& texts() {
  static const std::map<long, const char*> table = {
      {LSKErrorUnknown, "An unknown error occurred."},
      {LSKErrorInvalidParameter, "An invalid parameter was provided."},
      {LSKErrorItemNotFound, "The requested item could not be found."},
      {LSKErrorDeviceNotReachable, "The device is not reachable."},
      {LSKErrorItemNotModifiable, "The item cannot be modified."},
      {LSKErrorMissingCredentials, "The certificates needed for this operation are missing."},
      {LSKErrorInvalidCertificateData, "The certificate data is not valid."},
      {LSKErrorMissingItem, "A required item is not available."},
      {LSKErrorDeclinedByDevice, "The device declined the request."},
      {LSKErrorKeychainAddFailed, "The item could not be added to the keychain."},
      {LSKErrorFileCopyFailed, "The file could not be copied."},
      {LSKErrorPartialFailure, "The operation failed for some items."},
      {LSKErrorTimedOut, "The operation timed out."},
      {LSKErrorScreenReaderEnabled, "The screen reader is on on the device."},
      {LSKErrorServiceUnavailable, "The service needed for this operation is not available."},
      {LSKErrorRequiresProximity, "The device must be nearby for this operation."},
      {LSKErrorNotLoggedIn, "No user is logged in on the device."},
      {LSKErrorScreenObservationDeclined, "The student declined to share the screen."},
      {LSKErrorScreenObservationNeedsConsent, "The student has to allow sharing the screen first."},
      {LSKErrorPermissionDenied, "Permission was denied."},
      {LSKErrorUnsupported, "This operation is not supported."},
      {LSKErrorUnableToOpenItem, "The item could not be opened."},
      {LSKErrorAppNotInstalled, "The app is not installed."},
      {LSKErrorUnableToOpenApp, "The app could not be opened."},
      {LSKErrorUnableToOpenURL, "The link could not be opened."},
      {LSKErrorUnableToMute, "The device could not be muted."},
      {LSKErrorUnableToLockInApp, "The device could not be locked into the app."},
      {LSKErrorBeamcastPasswordRequired, "The casting route needs a password."},
      {LSKErrorIncorrectBeamcastPassword, "The casting route password is incorrect."},
      {LSKErrorDeviceDisconnectedByTeacher, "The device was disconnected by the teacher."},
      {LSKErrorNetworkUnavailable, "The network is not available."},
      {LSKErrorNotConnectedToInternet, "This computer is not connected to the Internet."},
      {LSKErrorUnexpectedStudent, "The student is not expected in this class."},
      {LSKErrorWeakWirelessSignal, "The wireless signal is too weak."},
      {LSKErrorMissingMentorixCertificate, "The teacher has no certificate."},
      {LSKErrorRelayonAccountUnknown, "The relay service does not know this account."},
      {LSKErrorRelayonQueueFull, "The relay service holds too many messages for this account."},
      {LSKErrorRelayonAccountCutOff, "The relay service cut this account off for sending too much."},
      {LSKErrorRelayonRefused, "The relay service refused the request."},
  };
  return table;
}

// Gives null for a missing key, which callers take as a sign to use the general text. The string
// is not copied here, so use the pointer only while the dictionary lives.
const std::string* userInfoString(const PFValue::Dictionary& userInfo, const char* key) {
  auto it = userInfo.find(key);
  return it == userInfo.end() ? nullptr : it->second.stringValue();
}

// Registered with the error layer as soon as this library is linked in, so
// errors decoded from a peer get their texts as well.
const bool registered = [] {
  // The provider gets the whole error, so a parameter or item name in the user info can reach the
  // text.
  PFError::setDescriptionProviderForDomain(
      LSKErrorDomain, [](const PFError& e) { return LSKErrorDescription(e.code(), e.userInfo()); });
  return true;
}();
}  // namespace

// Code 2 with the name "groupID" gives: The parameter “groupID” is invalid. Without a name it
// falls through to the table and gives: An invalid parameter was provided. Other codes, such as 3,
// keep their table text even when the user info names an item.
std::optional<std::string> LSKErrorDescription(long code, const PFValue::Dictionary& userInfo) {
  if (code == LSKErrorInvalidParameter)
    if (auto* name = userInfoString(userInfo, kLSKInvalidParameterErrorKey))
      return PFFormat("The parameter \u201c%@\u201d is invalid.", *name);
  if (code == LSKErrorMissingItem)
    if (auto* name = userInfoString(userInfo, kLSKItemNameErrorKey))
      return PFFormat("The item \u201c%@\u201d is not available.", *name);
  auto it = texts().find(code);
  // A number that is not in the table, such as 7, gives nothing rather than the text of the
  // unknown error, so the caller can choose its own fallback.
  if (it == texts().end()) return std::nullopt;
  return std::string(it->second);
}

// Naming the flag here counts as a use of it; the registration itself does not wait for this call.
PFErrorRef LSKErrorWithCodeAndUserInfo(long code, PFValue::Dictionary userInfo) {
  (void)registered;
  return PFError::errorWithDomain(LSKErrorDomain, code, std::move(userInfo));
}

PFErrorRef LSKInvalidParameterError(const std::string& parameterName) {
  return LSKErrorWithCodeAndUserInfo(LSKErrorInvalidParameter, {{kLSKInvalidParameterErrorKey, parameterName}});
}

// The code is not checked against the key: the name shows up in the text for code 12 only, and for
// other codes it is just carried in the user info.
PFErrorRef LSKErrorWithCodeAndItemName(long code, const std::string& itemName) {
  return LSKErrorWithCodeAndUserInfo(code, {{kLSKItemNameErrorKey, itemName}});
}
