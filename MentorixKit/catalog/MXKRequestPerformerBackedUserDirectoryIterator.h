#pragma once
// A directory search run by the daemon: the iterator opens a search session
// with one search request (whose operation stays running for the session's
// life), waits for the session identifier that the daemon posts as a task
// notification, and then serves each fetch with one advance request, strictly
// one after another, answering fetches in the order they were made. A session
// that fails before it is announced fails every pending and later fetch with
// its error. Releasing the iterator cancels its operations, which ends the
// daemon's session; fetches still queued are dropped. Main thread only.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKUserDirectoryIterator.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/foundation/PFUUID.h"
#include "platform/kestrix/KXTTaskOperationNotificationDelegate.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class KXTOperation;
class KXTTaskRequest;

inline constexpr const char* MXKDirectorySearchSessionNotification = "MXKDirectorySearchSessionNotification";
inline constexpr const char* MXKDirectorySearchSessionIdentifier = "MXKDirectorySearchSessionIdentifier";

class MXKRequestPerformerBackedUserDirectoryIterator : public PFObject,
                                                       public MXKUserDirectoryIterator,
                                                       public KXTTaskOperationNotificationDelegate {
 public:
  // Makes the iterator and opens the session at once; the only way to make one.
  static std::shared_ptr<MXKRequestPerformerBackedUserDirectoryIterator>
  iteratorWithRequestPerformerOperationQueueCourseIdentifierSearchingForMentorixSearchStringSortingGivenNameFirstPageSize(
      std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer, std::shared_ptr<PFOperationQueue> operationQueue,
      FWFControlGroupIdentifierRef courseIdentifier, bool searchingForMentorixs, std::optional<std::string> searchString,
      bool sortGivenNameFirst, std::int64_t pageSize);
  ~MXKRequestPerformerBackedUserDirectoryIterator() override;

  void fetchNextUsersWithCompletion(Completion completion) override;
  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>& operation,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override;

  const std::optional<PFUUID>& searchSessionID() const { return searchSessionID_; }
  bool isReadyToFetch() const { return readyToFetch_; }
  bool isPerfomingFetch() const { return performingFetch_; }
  const PFErrorRef& latchedInitializationError() const { return latchedInitializationError_; }
  const std::optional<std::string>& searchString() const { return searchString_; }
  bool shouldSortGivenNameFirst() const { return sortGivenNameFirst_; }
  std::int64_t pageSize() const { return pageSize_; }

  // Use the class method; public only for std::make_shared.
  MXKRequestPerformerBackedUserDirectoryIterator(std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer,
                                                 std::shared_ptr<PFOperationQueue> operationQueue,
                                                 FWFControlGroupIdentifierRef courseIdentifier,
                                                 bool searchingForMentorixs, std::optional<std::string> searchString,
                                                 bool sortGivenNameFirst, std::int64_t pageSize);

 private:
  std::shared_ptr<KXTTaskRequest> makeSearchRequest() const;
  void beginSearchSession();
  void searchStudentDirectoryOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void serviceFetchQueue();
  void advanceSearch();
  void advanceSearchOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  Completion dequeueNextCompletion();
  void track(const std::shared_ptr<PFOperation>& operation);

  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  std::shared_ptr<PFOperationQueue> operationQueue_;
  FWFControlGroupIdentifierRef courseIdentifier_;
  bool searchingForMentorixs_;
  std::optional<std::string> searchString_;
  bool sortGivenNameFirst_;
  std::int64_t pageSize_;
  std::deque<Completion> fetchCompletionQueue_;
  std::vector<std::weak_ptr<PFOperation>> trackedOperations_;
  std::optional<PFUUID> searchSessionID_;
  PFErrorRef latchedInitializationError_;
  bool readyToFetch_ = false;
  bool performingFetch_ = false;
};
