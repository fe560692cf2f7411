/*
 * Builds errors of the task framework's domain: the code selects an English sentence, which is put
 * into the user info before the error object is made from it.
 */
#include "platform/kestrix/KXTError.h"

std::string KXTErrorDescriptionForCode(long code) {
  switch (code) {
    case KXTErrorInvalidParameter: return "An invalid parameter was passed.";
    case KXTErrorMessageFailed: return "A message could not be delivered.";
    case KXTErrorRequestRefused: return "The request was refused.";
    case KXTErrorCancelled: return "The operation was cancelled.";
    case KXTErrorNoHandler: return "The server does not handle this request.";
    case KXTErrorConnectionRejected: return "The connection was rejected.";
    case KXTErrorConnectionLost: return "The connection was lost.";
    case KXTErrorSecureConnectionFailed: return "The connection could not be secured.";
    case KXTErrorPeerNotTrusted: return "The peer's certificate was not accepted.";
    case KXTErrorRelayonInvitationDeclined: return "The invitation was declined.";
    case KXTErrorRelayonTimedOut: return "The relay invitation timed out.";
    default: return "";
  }
}

PFErrorRef KXTErrorWithCodeAndUserInfo(long code, PFValue::Dictionary userInfo) {
  // Either key counts as the caller's own text, so the default is added only when both are absent.
  // A code outside the switch gives "", and then no description entry is made: code 999 with empty
  // user info stays empty.
  if (!userInfo.contains(PFLocalizedDescriptionKey) && !userInfo.contains(KXTUnlocalizedKey)) {
    std::string text = KXTErrorDescriptionForCode(code);
    if (!text.empty()) userInfo.emplace(PFLocalizedDescriptionKey, std::move(text));
  }
  return PFError::errorWithDomain(KXTErrorDomain, code, std::move(userInfo));
}
