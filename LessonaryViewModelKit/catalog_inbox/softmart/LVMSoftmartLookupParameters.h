#pragma once
// What one store lookup asks for: the store identifiers (kept sorted, so the
// same set always gives the same URL and hits the same cache entry), the
// country of the store, the session to ask through and the lookup endpoint,
// an https URL whose path is "/lookup".

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMSoftmartURLSession.h"
#include "platform/foundation/PFURL.h"

// The store's public lookup endpoint, unless a provider is given another.
inline constexpr const char* LVMSoftmartDefaultLookupEndpoint = "https://softmart.vorel.com/lookup";

class LVMSoftmartLookupParameters {
 public:
  LVMSoftmartLookupParameters(std::vector<std::string> storeIdentifiers, std::optional<std::string> countryCode,
                              LVMSoftmartURLSessionRef URLSession, PFURL lookupEndpoint);
  LVMSoftmartLookupParameters(const std::set<std::string>& storeIdentifiers, std::optional<std::string> countryCode,
                              LVMSoftmartURLSessionRef URLSession, PFURL lookupEndpoint);

  const std::vector<std::string>& storeIdentifiers() const { return storeIdentifiers_; }
  const std::optional<std::string>& countryCode() const { return countryCode_; }
  const LVMSoftmartURLSessionRef& URLSession() const { return URLSession_; }
  const PFURL& lookupEndpoint() const { return lookupEndpoint_; }

 private:
  std::vector<std::string> storeIdentifiers_;
  std::optional<std::string> countryCode_;
  LVMSoftmartURLSessionRef URLSession_;
  PFURL lookupEndpoint_;
};

class LVMSoftmartURLBuilder {
 public:
  // "id" (the identifiers joined by ","), then "country" when there is one.
  static std::vector<PFURLQueryItem> queryItemsForParameters(const LVMSoftmartLookupParameters& parameters);
  static PFURL URLForParameters(const LVMSoftmartLookupParameters& parameters);
};
