/*
 * Answers a search by wrapping the underlying directory's iterator in a filtering one that also
 * receives the filtered identifiers. Search text and sort order go to the inner iterator, the page
 * size to both.
 */
#include "MentorixKit/catalog/MXKFilteringUserDirectory.h"

#include "MentorixKit/catalog/MXKFilteringUserDirectoryIterator.h"

MXKUserDirectoryIteratorRef MXKFilteringUserDirectory::iteratorForSearchStringSortingGivenNameFirstPageSize(
    const std::optional<std::string>& searchString, bool sortingGivenNameFirst, std::size_t pageSize) {
  return std::make_shared<MXKFilteringUserDirectoryIterator>(
      userDirectory_->iteratorForSearchStringSortingGivenNameFirstPageSize(searchString, sortingGivenNameFirst,
                                                                           pageSize),
      filteredUserIdentifiers_, pageSize);
}
