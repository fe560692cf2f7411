#pragma once
// Errors of local-network service publishing, browsing and resolving.
//
// A failure reaches a delegate as an error dictionary, the way network
// services report it: the code under LSKNetServicesErrorCode and the domain
// under LSKNetServicesErrorDomainKey, with a text and, where one exists, the
// error underneath. LSKNetServicesErrorFromDictionary turns such a
// dictionary into an error of LSKNetServicesErrorDomain.

#include <string>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"

inline constexpr const char* LSKNetServicesErrorDomain = "NSNetServicesErrorDomain";
inline constexpr const char* LSKNetServicesErrorCode = "NSNetServicesErrorCode";
inline constexpr const char* LSKNetServicesErrorDomainKey = "NSNetServicesErrorDomain";

enum LSKNetServicesErrorCodeValue : long {
  LSKNetServicesUnknownError = -72000,
  LSKNetServicesCollisionError = -72001,
  LSKNetServicesNotFoundError = -72002,
  LSKNetServicesActivityInProgress = -72003,
  LSKNetServicesBadArgumentError = -72004,
  LSKNetServicesCancelledError = -72005,
  LSKNetServicesInvalidError = -72006,
  LSKNetServicesTimeoutError = -72007,
};

// The dictionary for `code`; `detail` (when not empty) becomes the text and
// `underlying` (when set) is kept under PFUnderlyingErrorKey.
PFValue::Dictionary LSKNetServicesErrorDictionary(long code, const std::string& detail = {},
                                                  PFErrorRef underlying = nullptr);

// An error of LSKNetServicesErrorDomain whose code is the dictionary's code
// (LSKNetServicesUnknownError when it has none, or one that is not an
// integer) and whose user info is the dictionary.
PFErrorRef LSKNetServicesErrorFromDictionary(const PFValue::Dictionary& errorDictionary);
