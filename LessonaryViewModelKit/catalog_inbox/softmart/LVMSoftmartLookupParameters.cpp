/*
 * Holds the inputs of one lookup and turns them into its URL. The constructors put the identifiers
 * in order, and the builder relies on that order when it joins them into the query.
 */
#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMSoftmartLookupParameters.h"

#include <algorithm>

LVMSoftmartLookupParameters::LVMSoftmartLookupParameters(std::vector<std::string> storeIdentifiers,
                                                         std::optional<std::string> countryCode,
                                                         LVMSoftmartURLSessionRef URLSession, PFURL lookupEndpoint)
    : storeIdentifiers_(std::move(storeIdentifiers)),
      countryCode_(std::move(countryCode)),
      URLSession_(std::move(URLSession)),
      lookupEndpoint_(std::move(lookupEndpoint)) {
  // Sorts as text, not as numbers: "10" comes before "9". Duplicates are kept, so a caller that
  // needs unique identifiers should pass a set.
  std::sort(storeIdentifiers_.begin(), storeIdentifiers_.end());
}

LVMSoftmartLookupParameters::LVMSoftmartLookupParameters(const std::set<std::string>& storeIdentifiers,
                                                         std::optional<std::string> countryCode,
                                                         LVMSoftmartURLSessionRef URLSession, PFURL lookupEndpoint)
    : LVMSoftmartLookupParameters(std::vector<std::string>(storeIdentifiers.begin(), storeIdentifiers.end()),
                                  std::move(countryCode), std::move(URLSession), std::move(lookupEndpoint)) {}

// Identifiers given as 20 and 10 become the single item id=10,20. Without a country code the item
// is left out altogether instead of being sent empty.
std::vector<PFURLQueryItem> LVMSoftmartURLBuilder::queryItemsForParameters(const LVMSoftmartLookupParameters& parameters) {
  std::string ids;
  for (const auto& identifier : parameters.storeIdentifiers()) {
    // The comma goes in front of each further identifier, which leaves none at the end.
    if (!ids.empty()) ids += ',';
    ids += identifier;
  }
  std::vector<PFURLQueryItem> items{{"id", ids}};
  if (parameters.countryCode()) items.push_back({"country", *parameters.countryCode()});
  return items;
}

PFURL LVMSoftmartURLBuilder::URLForParameters(const LVMSoftmartLookupParameters& parameters) {
  return parameters.lookupEndpoint().URLByAppendingQueryItems(queryItemsForParameters(parameters));
}
