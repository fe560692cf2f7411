#pragma once
// A directory of students or teachers that can be searched by name.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/catalog/MXKUserDirectoryIterator.h"

class MXKUserDirectory {
 public:
  virtual ~MXKUserDirectory() = default;
  // Starts a new, independent search; a missing or empty search string
  // matches every user.
  virtual MXKUserDirectoryIteratorRef iteratorForSearchStringSortingGivenNameFirstPageSize(
      const std::optional<std::string>& searchString, bool sortingGivenNameFirst, std::size_t pageSize) = 0;
};

using MXKUserDirectoryRef = std::shared_ptr<MXKUserDirectory>;
