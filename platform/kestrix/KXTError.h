#pragma once
// Errors of the task framework's domain.
//
//   2   invalid parameter (named under kKXTInvalidParameterErrorKey)
//   302 a message could not be read or delivered (its name under kKXTErrorMessageNameKey)
//   403 the peer refused the request
//   404 cancelled
//   501 the server has no handler for the request
//   502 the connection was rejected
//   503 the connection was lost
//   504 the connection could not be secured (TLS handshake failed or stalled)
//   505 the peer's certificate was refused (the reason as failure reason)
//   601 a relay invitation was declined by the invited account
//   602 a relay invitation or connection timed out

#include <string>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"

inline constexpr const char* KXTErrorDomain = "KXTErrorDomain";
// What the TLS library reported (its error code, its text as description);
// found under PFUnderlyingErrorKey of errors 503 and 504.
inline constexpr const char* KXTTLSErrorDomain = "KXTTLSErrorDomain";
inline constexpr const char* kKXTInvalidParameterErrorKey = "kKXTInvalidParameterErrorKey";
inline constexpr const char* kKXTErrorMessageNameKey = "kKXTErrorMessageNameKey";
// Both spellings name the same key.
inline constexpr const char* KXTErrorMessageNameKey = kKXTErrorMessageNameKey;
// A description that is shown as it stands, never looked up in a table.
inline constexpr const char* KXTUnlocalizedKey = "KXTUnlocalizedKey";

enum KXTErrorCode : long {
  KXTErrorInvalidParameter = 2,
  KXTErrorMessageFailed = 302,
  KXTErrorRequestRefused = 403,
  KXTErrorCancelled = 404,
  KXTErrorNoHandler = 501,
  KXTErrorConnectionRejected = 502,
  KXTErrorConnectionLost = 503,
  KXTErrorSecureConnectionFailed = 504,
  KXTErrorPeerNotTrusted = 505,
  KXTErrorRelayonInvitationDeclined = 601,
  KXTErrorRelayonTimedOut = 602,
};

// An error of KXTErrorDomain. The English text of the code is added as the
// localized description unless the user info brings its own.
PFErrorRef KXTErrorWithCodeAndUserInfo(long code, PFValue::Dictionary userInfo = {});

// The English text of a code ("" for a code of no meaning here).
std::string KXTErrorDescriptionForCode(long code);

inline bool KXTIsErrorWithCode(const PFErrorRef& error, long code) {
  return error && error->isErrorWithDomainCode(KXTErrorDomain, code);
}
