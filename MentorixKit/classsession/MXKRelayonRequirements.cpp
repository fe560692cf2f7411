/*
 * Resolves an observation key by calling the matching virtual getter at the moment of the read, so
 * no value is cached here.
 */
#include "MentorixKit/classsession/MXKRelayonRequirements.h"

namespace {
PFValue optionalText(const std::optional<std::string>& text) { return text ? PFValue(*text) : PFValue(); }
}  // namespace

PFValue MXKRelayonRequirements::valueForKey(std::string_view key) const {
  if (key == kMentorixVorelIDKey) return optionalText(mentorixVorelID());
  if (key == kMentorixIdentifierKey) return optionalText(mentorixIdentifier());
  if (key == kClassSessionIdentifierKey) {
    // The session is read by observers as its string, or as an empty value when there is none.
    auto session = classSessionIdentifier();
    return session ? PFValue(session->stringValue()) : PFValue();
  }
  if (key == kNetworkReachableKey) return PFValue(isNetworkReachable());
  if (key == kSupportsRemoteLearningKey) return PFValue(supportsRemoteLearning());
  return PFObservable::valueForKey(key);
}
