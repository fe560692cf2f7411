/*
 * Passes each search unchanged to the wrapped directory and wraps the iterator it returns. Records
 * are turned into students later, page by page, as the caller draws on that iterator.
 */
#include "MentorixKit/catalog/MXKVSMUserDirectoryBackedUserDirectory.h"

#include "MentorixKit/catalog/MXKVSMUserDirectoryIteratorBackedUserIterator.h"

MXKUserDirectoryIteratorRef MXKVSMUserDirectoryBackedUserDirectory::iteratorForSearchStringSortingGivenNameFirstPageSize(
    const std::optional<std::string>& searchString, bool sortingGivenNameFirst, std::size_t pageSize) {
  return std::make_shared<MXKVSMUserDirectoryIteratorBackedUserIterator>(
      userDirectory_->iteratorForSearchStringSortingGivenNameFirstPageSize(searchString, sortingGivenNameFirst,
                                                                           pageSize));
}
