/*
 * Turns each search into a new iterator that carries the directory's performer, queue, course and
 * kind of search. The two factories fix the kind: a student directory has no course identifier, a
 * mentorix directory takes one from its caller.
 */
#include "MentorixKit/catalog/MXKRequestPerformerBackedUserDirectory.h"

#include <limits>

#include "MentorixKit/catalog/MXKRequestPerformerBackedUserDirectoryIterator.h"

std::shared_ptr<MXKRequestPerformerBackedUserDirectory>
MXKRequestPerformerBackedUserDirectory::studentDirectoryWithRequestPerformerOperationQueue(
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer, std::shared_ptr<PFOperationQueue> operationQueue) {
  return std::make_shared<MXKRequestPerformerBackedUserDirectory>(std::move(requestPerformer),
                                                                  std::move(operationQueue), nullptr, false);
}

std::shared_ptr<MXKRequestPerformerBackedUserDirectory>
MXKRequestPerformerBackedUserDirectory::mentorixDirectoryWithRequestPerformerOperationQueueCourseIdentifier(
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer, std::shared_ptr<PFOperationQueue> operationQueue,
    FWFControlGroupIdentifierRef courseIdentifier) {
  return std::make_shared<MXKRequestPerformerBackedUserDirectory>(
      std::move(requestPerformer), std::move(operationQueue), std::move(courseIdentifier), true);
}

MXKUserDirectoryIteratorRef MXKRequestPerformerBackedUserDirectory::iteratorForSearchStringSortingGivenNameFirstPageSize(
    const std::optional<std::string>& searchString, bool sortingGivenNameFirst, std::size_t pageSize) {
  // The request carries a signed page size, so larger values are capped. With a 64-bit size_t,
  // 2^64 - 1 becomes 2^63 - 1, where a plain cast would give -1.
  auto size = static_cast<std::int64_t>(
      std::min<std::size_t>(pageSize, static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())));
  // The factory starts the session before it returns, so the caller can ask for users at once;
  // those fetches wait until the session ID arrives.
  return MXKRequestPerformerBackedUserDirectoryIterator::
      iteratorWithRequestPerformerOperationQueueCourseIdentifierSearchingForMentorixSearchStringSortingGivenNameFirstPageSize(
          requestPerformer_, operationQueue_, courseIdentifier_, searchingForMentorixs_, searchString,
          sortingGivenNameFirst, size);
}
