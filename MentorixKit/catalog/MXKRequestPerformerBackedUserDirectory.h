/*
 * Holds the settings that searches have in common and hands them to every iterator it creates.
 * They are set at construction and have no setters, so searches from one directory differ only in
 * text, sort order and page size.
 */
#pragma once
// The app's view of the school directory: each search runs as a session in
// the daemon (see MXKRequestPerformerBackedUserDirectoryIterator).

#include "MentorixKit/catalog/MXKUserDirectory.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class MXKRequestPerformerBackedUserDirectory : public PFObject, public MXKUserDirectory {
 public:
  MXKRequestPerformerBackedUserDirectory(std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer,
                                         std::shared_ptr<PFOperationQueue> operationQueue,
                                         FWFControlGroupIdentifierRef courseIdentifier, bool searchingForMentorixs)
      : requestPerformer_(std::move(requestPerformer)),
        operationQueue_(std::move(operationQueue)),
        courseIdentifier_(std::move(courseIdentifier)),
        searchingForMentorixs_(searchingForMentorixs) {}

  // The directory from this factory has a null courseIdentifier() and answers false to
  // isSearchingForMentorixs().
  static std::shared_ptr<MXKRequestPerformerBackedUserDirectory> studentDirectoryWithRequestPerformerOperationQueue(
      std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer, std::shared_ptr<PFOperationQueue> operationQueue);
  static std::shared_ptr<MXKRequestPerformerBackedUserDirectory>
  mentorixDirectoryWithRequestPerformerOperationQueueCourseIdentifier(
      std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer, std::shared_ptr<PFOperationQueue> operationQueue,
      FWFControlGroupIdentifierRef courseIdentifier);

  // May be null, so check it before dereferencing.
  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  bool isSearchingForMentorixs() const { return searchingForMentorixs_; }

  // Sends the search request at once.
  MXKUserDirectoryIteratorRef iteratorForSearchStringSortingGivenNameFirstPageSize(
      const std::optional<std::string>& searchString, bool sortingGivenNameFirst, std::size_t pageSize) override;

 private:
  // Iterators receive their own shared references to the performer and the queue, so a running
  // search does not depend on the directory staying alive.
  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  std::shared_ptr<PFOperationQueue> operationQueue_;
  FWFControlGroupIdentifierRef courseIdentifier_;
  // Passed on separately from the course identifier; a null identifier alone does not select the
  // kind of search.
  bool searchingForMentorixs_;
};
