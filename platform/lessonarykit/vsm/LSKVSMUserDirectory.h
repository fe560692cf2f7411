#pragma once
// The students or the teachers of the school directory, searchable by name.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/lessonarykit/vsm/LSKVSMUserDirectoryIterator.h"

class LSKVSMUserDirectory {
 public:
  virtual ~LSKVSMUserDirectory() = default;

  // Starts a new, independent search. An empty or missing search string
  // matches every user. `sortingGivenNameFirst` orders by given name before
  // family name. `pageSize` is the number of users per page.
  virtual LSKVSMUserDirectoryIteratorRef iteratorForSearchStringSortingGivenNameFirstPageSize(
      const std::optional<std::string>& searchString, bool sortingGivenNameFirst, std::size_t pageSize) = 0;
};

using LSKVSMUserDirectoryRef = std::shared_ptr<LSKVSMUserDirectory>;
