/*
 * Creates errors from system status numbers and reads details from an error that may be absent, so
 * callers can pass on an empty reference without checking it first.
 */
#include "MentorixKit/core/errors/MXKErrorAdditions.h"

#include <algorithm>

PFErrorRef mxk_errorWithOSStatus(std::int32_t status) {
  if (status == 0) return nullptr;
  return PFError::errorWithDomain(PFOSStatusErrorDomain, static_cast<long>(status));
}

PFErrorRef mxk_errorWithPOSIXCode(std::int32_t code) { return PFError::posixError(code); }

bool mxk_isErrorWithDomainCode(const PFErrorRef& error, std::string_view domain, long code) {
  return error && error->isErrorWithDomainCode(domain, code);
}

PFValue::Dictionary mxk_userInfo(const PFErrorRef& error) { return error ? error->userInfo() : PFValue::Dictionary{}; }

std::optional<std::string> mxk_localizedRecoverySuggestion(const PFErrorRef& error) {
  if (!error) return std::nullopt;
  if (const auto* text = error->userInfoValue(PFLocalizedRecoverySuggestionErrorKey).stringValue()) return *text;
  return std::nullopt;
}

// Collects errors from the outermost inwards, so the last element is the deepest cause reached.
std::vector<PFErrorRef> mxk_errorChain(const PFErrorRef& error) {
  std::vector<PFErrorRef> chain;
  for (PFErrorRef current = error; current; current = current->underlyingError()) {
    // Without this check a cycle would never end: for A, B, A the result is {A, B}.
    if (std::find(chain.begin(), chain.end(), current) != chain.end()) break;
    chain.push_back(current);
  }
  return chain;
}
