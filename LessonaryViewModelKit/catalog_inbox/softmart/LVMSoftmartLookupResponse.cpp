/*
 * Turns a lookup body into a map with an entry for every requested identifier. Faults in the outer
 * structure stop the reading and return an error, while faults in one element affect that element
 * alone. A first pass takes what the answer offers and a second fills the gaps.
 */
#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMSoftmartLookupResponse.h"

#include <algorithm>

#include "LessonaryViewModelKit/catalog_inbox/json/LVMJSONReader.h"
#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMSoftmartRecord.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/PFJSON.h"

std::optional<LVMSoftmartResults> lvm_softmartResultsFromResponseBody(const std::optional<PFData>& body,
                                                                      const std::vector<std::string>& storeIdentifiers,
                                                                      PFErrorRef* error) {
  // Shared exit for faults of the whole answer; callers may pass a null `error`.
  auto fail = [&](PFErrorRef failure) -> std::optional<LVMSoftmartResults> {
    if (error) *error = std::move(failure);
    return std::nullopt;
  };
  if (!body || body->empty()) return fail(MXKError(MXKErrorCodeEmptyResponseBody));
  PFErrorRef parseError;
  auto document = PFJSON::parse(*body, 0, &parseError);
  if (!document) return fail(parseError);
  PFErrorRef readError;
  auto root = LVMJSONReader::readerForDictionary(std::move(*document), &readError);
  if (!root) return fail(readError);
  auto results = root->subReaderForKeyOfClass("results", LVMJSONClass::Array, &readError);
  if (!results) return fail(readError);

  LVMSoftmartResults byIdentifier;
  const std::size_t count = results->JSONObject()->arrayValue()->size();
  for (std::size_t index = 0; index < count; ++index) {
    PFErrorRef elementError;
    auto element = results->subReaderForIndexOfClass(index, LVMJSONClass::Dictionary, &elementError);
    if (!element) {
      lvm_lessonaryGeneral().error("Error parsing server result: %{public}@", elementError);
      continue;
    }
    auto outcome = LVMConcreteSoftmartRecord::recordByParsingJSON(*element);
    // Without an identifier the outcome cannot be tied to a request, so it can only be logged. If
    // the identifier was asked for and is not found elsewhere, the last loop gives it an error.
    if (!outcome->storeIdentifier()) {
      lvm_lessonaryGeneral().error("Error parsing server result dictionary: %{public}@", outcome->error());
      continue;
    }
    const std::string& identifier = *outcome->storeIdentifier();
    if (std::find(storeIdentifiers.begin(), storeIdentifiers.end(), identifier) == storeIdentifiers.end()) continue;
    // The first usable element wins, even when its outcome is an error and a later one would hold
    // a record.
    if (byIdentifier.contains(identifier)) {
      lvm_lessonaryGeneral().error("Softmart lookup returned multiple apps with the same store identifier. Discarding duplicates...");
      continue;
    }
    // An element with a readable identifier but no valid record keeps its specific parse error,
    // which tells more than the general one below.
    byIdentifier[identifier] = outcome->record() ? MXKResult::resultWithObject(outcome->record())
                                                 : MXKResult::resultWithError(outcome->error());
  }
  // Asked for 10, 20 and 30 and answered with 20, 40 and 20 again, the map has three entries: 20
  // from its first element, and a no-data error each for 10 and 30. The check also passes over
  // identifiers listed twice.
  for (const auto& identifier : storeIdentifiers) {
    if (byIdentifier.contains(identifier)) continue;
    byIdentifier[identifier] = MXKResult::resultWithError(
        MXKErrorWithCodeAndUserInfo(MXKErrorCodeNoDataForItem, PFValue::Dictionary{{MXKIdentifierErrorKey, identifier}}));
  }
  return byIdentifier;
}
