#pragma once
// Errors of the education-progress framework's domain.
//
//   1 the context provider could not be reached (its socket, its user)
//   2 the context provider did not answer in time
//   3 the context provider's answer could not be used
//   4 a context provider description could not be read
//   5 the context provider service is not connected
//   6 the data store has no entity of that name

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"

inline constexpr const char* GKTErrorDomain = "GKTErrorDomain";

enum GKTErrorCode : long {
  GKTErrorProviderUnavailable = 1,
  GKTErrorProviderTimedOut = 2,
  GKTErrorInvalidProviderAnswer = 3,
  GKTErrorInvalidProviderDescription = 4,
  GKTErrorNotConnected = 5,
  GKTErrorUnknownEntity = 6,
};

// An error of the domain with the code's English text added unless the user
// info already has a description.
PFErrorRef GKTErrorWithCodeAndUserInfo(long code, PFValue::Dictionary userInfo = {});
