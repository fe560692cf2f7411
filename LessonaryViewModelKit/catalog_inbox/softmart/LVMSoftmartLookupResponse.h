#pragma once
// The store lookup's answer: a JSON object whose "results" is an array of
// result objects, read into one result per asked identifier (a record, the
// error of its result object, or error 109 when the answer does not mention
// it). Result objects that are no objects, have no readable "trackId", or
// name an identifier not asked for are skipped; a second result for an
// identifier is dropped.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/core/errors/MXKResult.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"

using LVMSoftmartResults = std::map<std::string, std::shared_ptr<MXKResult>>;

// The result object of the lookup operations.
class LVMSoftmartResultsObject : public PFObject {
 public:
  explicit LVMSoftmartResultsObject(LVMSoftmartResults results) : results_(std::move(results)) {}
  const LVMSoftmartResults& results() const { return results_; }

 private:
  LVMSoftmartResults results_;
};

// Nothing, with the error, for a body that is missing (108), is not JSON
// (the parser's error), or has no array "results" in a top-level object
// (41); otherwise a result for every one of `storeIdentifiers`.
std::optional<LVMSoftmartResults> lvm_softmartResultsFromResponseBody(const std::optional<PFData>& body,
                                                                      const std::vector<std::string>& storeIdentifiers,
                                                                      PFErrorRef* error);
