/*
 * Turns a network service failure code into an error dictionary, and such a dictionary back into a
 * PFError. A description provider registered for the domain during static initialization supplies
 * text by code, while the dictionary can carry its own text and underlying error.
 */
#include "platform/lessonarykit/discovery/LSKNetServicesError.h"

#include <optional>

namespace {

std::optional<std::string> textForCode(long code) {
  switch (code) {
    case LSKNetServicesUnknownError: return "The network service failed for an unknown reason.";
    case LSKNetServicesCollisionError: return "Another service on the network already uses this name.";
    case LSKNetServicesNotFoundError: return "The network service was not found.";
    case LSKNetServicesActivityInProgress: return "The network service is already busy with this request.";
    case LSKNetServicesBadArgumentError: return "The network service was given an invalid argument.";
    case LSKNetServicesCancelledError: return "The network service request was cancelled.";
    case LSKNetServicesInvalidError: return "The network service is not configured correctly.";
    case LSKNetServicesTimeoutError: return "The network service did not answer in time.";
    // A code outside the list gets no text here, rather than the text of the unknown error.
    default: return std::nullopt;
  }
}

const bool gRegistered = [] {
  // This runs as part of initializing gRegistered, so the provider is set once per process and no
  // caller has to register it.
  PFError::setDescriptionProviderForDomain(LSKNetServicesErrorDomain,
                                           [](const PFError& error) { return textForCode(error.code()); });
  return true;
}();

}  // namespace

PFValue::Dictionary LSKNetServicesErrorDictionary(long code, const std::string& detail, PFErrorRef underlying) {
  (void)gRegistered;
  PFValue::Dictionary dictionary{{LSKNetServicesErrorCode, PFValue(code)},
                                 {LSKNetServicesErrorDomainKey, PFValue(LSKNetServicesErrorDomain)}};
  // Without a detail the description key is left out altogether, so an empty text never stands in
  // for a missing one.
  if (!detail.empty()) dictionary.emplace(PFLocalizedDescriptionKey, PFValue(detail));
  if (underlying) dictionary.emplace(PFUnderlyingErrorKey, PFErrorValue(underlying));
  return dictionary;
}

PFErrorRef LSKNetServicesErrorFromDictionary(const PFValue::Dictionary& errorDictionary) {
  (void)gRegistered;
  // This value stays when the code is absent or is not an integer, so {} gives an error with code
  // -72000.
  long code = LSKNetServicesUnknownError;
  if (auto it = errorDictionary.find(LSKNetServicesErrorCode); it != errorDictionary.end() && it->second.isInteger())
    code = static_cast<long>(*it->second.integerValue());
  return PFError::errorWithDomain(LSKNetServicesErrorDomain, code, errorDictionary);
}
