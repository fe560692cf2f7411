#include "platform/lessonarykit/LSKError.h"

#include <map>

#include "platform/foundation/PFFormat.h"

namespace {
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
      {LSKErrorServiceUnavailable, "The service needed for this operation is not available."},
      {LSKErrorUnsupported, "This operation is not supported."},
      {LSKErrorDeviceDisconnectedByTeacher, "The device was disconnected by the teacher."},
      {LSKErrorNetworkUnavailable, "The network is not available."},
      {LSKErrorNotConnectedToInternet, "This computer is not connected to the Internet."},
      {LSKErrorUnexpectedStudent, "The student is not expected in this class."},
      {LSKErrorMissingMentorixCertificate, "The teacher has no certificate."},
  };
  return table;
}

const std::string* stringIn(const PFValue::Dictionary& userInfo, const char* key) {
  auto it = userInfo.find(key);
  return it == userInfo.end() ? nullptr : it->second.stringValue();
}

// Registered with the error layer as soon as this library is linked in, so
// errors decoded from a peer get their texts as well.
const bool registered = [] {
  PFError::setDescriptionProviderForDomain(
      LSKErrorDomain, [](const PFError& e) { return LSKErrorDescription(e.code(), e.userInfo()); });
  return true;
}();
}  // namespace

std::optional<std::string> LSKErrorDescription(long code, const PFValue::Dictionary& userInfo) {
  if (code == LSKErrorInvalidParameter)
    if (auto* name = stringIn(userInfo, kLSKInvalidParameterErrorKey))
      return PFFormat("The parameter \u201c%@\u201d is invalid.", *name);
  if (code == LSKErrorMissingItem)
    if (auto* name = stringIn(userInfo, kLSKItemNameErrorKey))
      return PFFormat("The item \u201c%@\u201d is not available.", *name);
  auto it = texts().find(code);
  if (it == texts().end()) return std::nullopt;
  return std::string(it->second);
}

PFErrorRef LSKErrorWithCodeAndUserInfo(long code, PFValue::Dictionary userInfo) {
  (void)registered;
  return PFError::errorWithDomain(LSKErrorDomain, code, std::move(userInfo));
}

PFErrorRef LSKInvalidParameterError(const std::string& parameterName) {
  return LSKErrorWithCodeAndUserInfo(LSKErrorInvalidParameter, {{kLSKInvalidParameterErrorKey, parameterName}});
}

PFErrorRef LSKErrorWithCodeAndItemName(long code, const std::string& itemName) {
  return LSKErrorWithCodeAndUserInfo(code, {{kLSKItemNameErrorKey, itemName}});
}
