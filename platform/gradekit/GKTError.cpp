/*
 * Builds errors of the framework's domain, looking up an English description by code when the
 * caller's user info has none.
 */
#include "platform/gradekit/GKTError.h"

namespace {
const char* descriptionForCode(long code) {
  switch (code) {
    case GKTErrorProviderUnavailable: return "The context provider could not be reached.";
    case GKTErrorProviderTimedOut: return "The context provider did not answer in time.";
    case GKTErrorInvalidProviderAnswer: return "The context provider's answer could not be read.";
    case GKTErrorInvalidProviderDescription: return "The context provider description could not be read.";
    case GKTErrorNotConnected: return "The context provider service is not connected.";
    case GKTErrorUnknownEntity: return "The data store has no entity of that name.";
    default: return nullptr;
  }
}
}  // namespace

PFErrorRef GKTErrorWithCodeAndUserInfo(long code, PFValue::Dictionary userInfo) {
  if (!userInfo.contains(PFLocalizedDescriptionKey)) {
    // A code without a text, such as 7, still gives an error with that code; it just gets no
    // description here.
    if (const char* text = descriptionForCode(code)) userInfo.emplace(PFLocalizedDescriptionKey, text);
  }
  return PFError::errorWithDomain(GKTErrorDomain, code, std::move(userInfo));
}
