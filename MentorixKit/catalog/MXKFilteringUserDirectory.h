#pragma once
// A user directory with some users hidden: its iterators still hand out full
// pages, so a short page still means the underlying search is exhausted.

#include <set>
#include <string>

#include "MentorixKit/catalog/MXKUserDirectory.h"
#include "platform/foundation/PFObject.h"

class MXKFilteringUserDirectory : public PFObject, public MXKUserDirectory {
 public:
  MXKFilteringUserDirectory(MXKUserDirectoryRef directory, std::set<std::string> filteredUserIdentifiers)
      : userDirectory_(std::move(directory)), filteredUserIdentifiers_(std::move(filteredUserIdentifiers)) {}

  MXKUserDirectoryIteratorRef iteratorForSearchStringSortingGivenNameFirstPageSize(
      const std::optional<std::string>& searchString, bool sortingGivenNameFirst, std::size_t pageSize) override;

 private:
  MXKUserDirectoryRef userDirectory_;
  std::set<std::string> filteredUserIdentifiers_;
};
