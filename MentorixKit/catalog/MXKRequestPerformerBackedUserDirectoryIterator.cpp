/*
 * Pages through a directory search that lives as long as one long-running search operation. That
 * operation posts a notification with the session ID, which opens the way for fetches; until then
 * their completions wait in a queue. Each fetch sends one advance request, one at a time, and its
 * result goes to the completion at the front. If the search operation ends before the ID arrives,
 * its error is latched and answers all waiting and later fetches. State is touched on the main
 * thread only, and destroying the iterator cancels what is still running.
 */
#include "MentorixKit/catalog/MXKRequestPerformerBackedUserDirectoryIterator.h"

#include <algorithm>

#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

using Self = MXKRequestPerformerBackedUserDirectoryIterator;

std::shared_ptr<Self>
Self::iteratorWithRequestPerformerOperationQueueCourseIdentifierSearchingForMentorixSearchStringSortingGivenNameFirstPageSize(
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer, std::shared_ptr<PFOperationQueue> operationQueue,
    FWFControlGroupIdentifierRef courseIdentifier, bool searchingForMentorixs, std::optional<std::string> searchString,
    bool sortGivenNameFirst, std::int64_t pageSize) {
  auto iterator = std::make_shared<Self>(std::move(requestPerformer), std::move(operationQueue),
                                         std::move(courseIdentifier), searchingForMentorixs, std::move(searchString),
                                         sortGivenNameFirst, pageSize);
  // Kept out of the constructor because beginSearchSession needs a shared pointer to the iterator,
  // which does not exist until make_shared has returned.
  iterator->beginSearchSession();
  return iterator;
}

Self::MXKRequestPerformerBackedUserDirectoryIterator(std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer,
                                                     std::shared_ptr<PFOperationQueue> operationQueue,
                                                     FWFControlGroupIdentifierRef courseIdentifier,
                                                     bool searchingForMentorixs,
                                                     std::optional<std::string> searchString, bool sortGivenNameFirst,
                                                     std::int64_t pageSize)
    : requestPerformer_(std::move(requestPerformer)),
      operationQueue_(std::move(operationQueue)),
      courseIdentifier_(std::move(courseIdentifier)),
      searchingForMentorixs_(searchingForMentorixs),
      searchString_(std::move(searchString)),
      sortGivenNameFirst_(sortGivenNameFirst),
      pageSize_(pageSize) {}

// The search operation has no normal end, so letting go of the iterator is what stops it.
// Operations already gone fail to lock and are skipped.
Self::~MXKRequestPerformerBackedUserDirectoryIterator() {
  for (const auto& weak : trackedOperations_)
    if (auto operation = weak.lock()) operation->cancel();
}

void Self::track(const std::shared_ptr<PFOperation>& operation) {
  // Pruned on each call, as otherwise the list would grow by one dead entry for every page
  // fetched.
  trackedOperations_.erase(std::remove_if(trackedOperations_.begin(), trackedOperations_.end(),
                                          [](const std::weak_ptr<PFOperation>& w) { return w.expired(); }),
                           trackedOperations_.end());
  trackedOperations_.push_back(operation);
}

std::shared_ptr<KXTTaskRequest> Self::makeSearchRequest() const {
  PF_ASSERT_MAIN_THREAD();
  auto request = std::make_shared<MXKSearchDirectoryRequest>();
  request->setSearchString(searchString_);
  request->setPageSize(pageSize_);
  request->setGivenNameSortedFirst(sortGivenNameFirst_);
  request->setCourseIdentifier(courseIdentifier_);
  request->setSearchingForMentorixs(searchingForMentorixs_);
  // The session ID comes back as a notification, not as a result, so the search depends on this.
  request->setHandlesNotifications(true);
  return request;
}

void Self::beginSearchSession() {
  PF_ASSERT_MAIN_THREAD();
  auto self = sharedAs<Self>();
  auto searchOperation = requestPerformer_->operationForRequest(makeSearchRequest());
  searchOperation->setNotificationDelegate(std::static_pointer_cast<KXTTaskOperationNotificationDelegate>(self));

  std::weak_ptr<Self> weakSelf = self;
  // The ended search operation is held until the iterator has looked at it;
  // the iterator itself only weakly.
  std::weak_ptr<KXTRemoteTaskOperation> weakSearch = searchOperation;
  auto finish = std::make_shared<PFBlockOperation>([weakSelf, weakSearch] {
    auto search = weakSearch.lock();
    if (!search) return;
    // The block runs on the operation queue, while the handler asserts the main thread.
    PFRunLoop::main().performBlock([weakSelf, search] {
      if (auto iterator = weakSelf.lock()) iterator->searchStudentDirectoryOperationDidFinish(search);
    });
  });
  // The dependency is set before either operation is queued. Otherwise finish could run while the
  // search is still going and report an end that has not come.
  finish->addDependency(searchOperation);
  track(searchOperation);
  track(finish);
  operationQueue_->addOperation(searchOperation);
  operationQueue_->addOperation(finish);
}

void Self::taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>&,
                                                            const std::string& name,
                                                            const PFValue::Dictionary& userInfo) {
  PF_ASSERT_MAIN_THREAD();
  if (name != MXKDirectorySearchSessionNotification) return;
  auto entry = userInfo.find(MXKDirectorySearchSessionIdentifier);
  std::optional<PFUUID> identifier;
  if (entry != userInfo.end()) {
    // The ID is accepted as a UUID value or as its text form.
    if (entry->second.isUUID()) identifier = entry->second.uuidValue();
    else if (const auto* text = entry->second.stringValue()) identifier = PFUUID::fromString(*text);
  }
  PF_ASSERT(identifier.has_value(), "Expected to receive a search session ID");
  searchSessionID_ = identifier;
  // Set only after the session ID, which advanceSearch asserts. The call below then starts the
  // first fetch that was queued while waiting.
  readyToFetch_ = true;
  serviceFetchQueue();
}

void Self::fetchNextUsersWithCompletion(Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  // An empty completion still takes a place in the queue and uses up a page. After a latched error
  // the completion is called before this method returns.
  fetchCompletionQueue_.push_back(std::move(completion));
  serviceFetchQueue();
}

void Self::serviceFetchQueue() {
  PF_ASSERT_MAIN_THREAD();
  if (latchedInitializationError_) {
    // Each completion leaves the queue before it is called, so one that fetches again from inside
    // its callback is not called twice.
    while (!fetchCompletionQueue_.empty()) {
      auto completion = dequeueNextCompletion();
      if (completion) completion(std::nullopt, latchedInitializationError_);
    }
    return;
  }
  // At most one advance request is in flight, which is what lets a finished request be matched to
  // the front of the queue.
  if (readyToFetch_ && !performingFetch_ && !fetchCompletionQueue_.empty()) advanceSearch();
}

void Self::advanceSearch() {
  PF_ASSERT_MAIN_THREAD();
  PF_ASSERT(searchSessionID_.has_value(), "Should not advance the search without receiving a search session ID");
  // Raised before the operation is queued, so that fetches arriving meanwhile only line up. The
  // request names the session but no page position.
  performingFetch_ = true;
  auto request = std::make_shared<MXKAdvanceDirectorySearchRequest>();
  request->setSearchSessionID(searchSessionID_);
  auto operation = requestPerformer_->operationForRequest(request);
  auto weakSelf = weakAs<Self>();
  operation->addTargetSelectorForOperationEvents(
      nullptr,
      [weakSelf](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weakSelf.lock()) self->advanceSearchOperationDidFinish(finished);
      },
      KXTOperationEventFinished);
  track(operation);
  operationQueue_->addOperation(operation);
}

void Self::advanceSearchOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  PF_ASSERT_MAIN_THREAD();
  auto result = std::dynamic_pointer_cast<MXKAdvanceDirectorySearchResultObject>(operation->resultObject());
  // Order matters here. The completion is taken out and the flag cleared before the callback runs.
  // Say A finishes while B waits, and A's callback fetches C: that nested call already starts the
  // request for B, and the serviceFetchQueue at the end finds a fetch in progress and does
  // nothing.
  auto completion = dequeueNextCompletion();
  performingFetch_ = false;
  std::optional<std::vector<std::shared_ptr<MXKStudent>>> students;
  // A missing result or one of another type leaves students empty, and the caller gets the
  // operation's error beside it. That error is not latched, so the next waiting completion gets a
  // request of its own.
  if (result) students = result->students();
  if (completion) completion(std::move(students), operation->error());
  serviceFetchQueue();
}

void Self::searchStudentDirectoryOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  PF_ASSERT_MAIN_THREAD();
  auto kxt = std::dynamic_pointer_cast<KXTOperation>(operation);
  PF_ASSERT(kxt && kxt->error(), "This operation should never end without failing or being canceled");
  // Once the session ID has arrived, the end of the search is not latched; later fetches still go
  // out and report their own errors. So a latched error and a fetch in flight never occur
  // together.
  if (readyToFetch_) return;
  latchedInitializationError_ = kxt->error();
  serviceFetchQueue();
}

MXKUserDirectoryIterator::Completion Self::dequeueNextCompletion() {
  // Callers must know that an entry is waiting. serviceFetchQueue tests for it, and a finished
  // advance request was started for an entry that is still at the front.
  PF_ASSERT(!fetchCompletionQueue_.empty(), "Must have at least one completion enqueued");
  auto completion = std::move(fetchCompletionQueue_.front());
  fetchCompletionQueue_.pop_front();
  return completion;
}
