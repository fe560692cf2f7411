#pragma once
// What a metadata query looks for: a predicate over items and the folders
// (search scopes) to look in.

#include <string>
#include <vector>

#include "platform/foundation/PFMetadataQuery.h"
#include "platform/foundation/PFObject.h"

// The scope of the cloud drive's "Documents" folder.
inline constexpr const char* MXKMetadataQueryUbiquitousDocumentsScope = "NSMetadataQueryUbiquitousDocumentsScope";

class MXKFileMetadataQueryCriteria : public PFObject {
 public:
  const PFMetadataQuery::Predicate& predicate() const { return predicate_; }
  void setPredicate(PFMetadataQuery::Predicate predicate) { predicate_ = std::move(predicate); }
  // Absolute folder paths, or MXKMetadataQueryUbiquitousDocumentsScope.
  const std::vector<std::string>& searchScopes() const { return searchScopes_; }
  void setSearchScopes(std::vector<std::string> scopes) { searchScopes_ = std::move(scopes); }

 private:
  PFMetadataQuery::Predicate predicate_;
  std::vector<std::string> searchScopes_;
};
