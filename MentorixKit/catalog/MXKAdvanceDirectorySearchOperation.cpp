/*
 * Gets the next batch of users from a directory search that is already running and returns them as
 * students. It keeps no search state itself: it finds the search operation by session identifier
 * on the shared background queue and asks it to continue. The answer and a cancellation both end
 * the request on the main thread, where whichever comes first wins and the other sees that the
 * operation is no longer executing.
 */
#include "MentorixKit/catalog/MXKAdvanceDirectorySearchOperation.h"

#include "MentorixKit/catalog/MXKSearchDirectoryOperation.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/LSKError.h"

bool MXKAdvanceDirectorySearchOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                         PFErrorRef* error) {
  if (!KXTTaskOperation::validateRequest(request, error)) return false;
  auto advance = std::dynamic_pointer_cast<MXKAdvanceDirectorySearchRequest>(request);
  if (!advance) return PFSetError(error, LSKInvalidParameterError("request"));
  // runWithRequest dereferences the session identifier without a check, so a request without one
  // has to stop here.
  if (!advance->searchSessionID()) return PFSetError(error, LSKInvalidParameterError("searchSessionID"));
  return true;
}

// The lookup sees only operations on this queue, so searches have to be added to the same one to
// be found.
std::shared_ptr<PFOperationQueue> MXKAdvanceDirectorySearchOperation::searchSessionQueue() {
  return KXTOperationQueue::lsk_backgroundQueue();
}

std::shared_ptr<MXKSearchDirectoryOperation>
MXKAdvanceDirectorySearchOperation::searchOperationWithSessionIdentifierOnOperationQueue(
    const PFUUID& sessionIdentifier, const std::shared_ptr<PFOperationQueue>& queue) {
  for (const auto& operation : queue->operations())
    if (auto search = std::dynamic_pointer_cast<MXKSearchDirectoryOperation>(operation))
      if (search->searchSessionID() == sessionIdentifier && !search->isFinished()) return search;
  return nullptr;
}

void MXKAdvanceDirectorySearchOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  PF_ASSERT_MAIN_THREAD();
  auto advance = std::static_pointer_cast<MXKAdvanceDirectorySearchRequest>(request);
  auto search = searchOperationWithSessionIdentifierOnOperationQueue(*advance->searchSessionID(), searchSessionQueue());
  // An unknown, finished or cancelled session gives the same error, so the client cannot tell
  // these cases apart.
  if (!search || search->isCancelled()) {
    endOperationWithError(MXKError(MXKErrorCodeNoActiveDirectorySearch));
    return;
  }
  auto self = sharedAs<MXKAdvanceDirectorySearchOperation>();
  search->fetchNextUsersWithCompletion(
      [self](std::optional<std::vector<std::shared_ptr<MXKStudent>>> users, PFErrorRef error) {
        // The directory may answer on any thread.
        PFRunLoop::main().performBlock([self, users = std::move(users), error] {
          // A cancellation may have ended the request while the directory was working; the late
          // answer is then dropped.
          if (!self->isExecuting()) return;
          if (error) {
            self->endOperationWithError(error);
            return;
          }
          auto result = std::make_shared<MXKAdvanceDirectorySearchResultObject>();
          // An answer with neither users nor an error becomes an empty list, not a failure.
          result->setStudents(users.value_or(std::vector<std::shared_ptr<MXKStudent>>{}));
          self->endOperationWithResultObject(result);
        });
      });
}

void MXKAdvanceDirectorySearchOperation::didCancel() {
  MXKMentorixTaskOperation::didCancel();
  auto operation = sharedAs<MXKAdvanceDirectorySearchOperation>();
  // Ending on the main thread puts this in line with the answer block above, so the check and the
  // ending cannot interleave with it.
  PFRunLoop::main().performBlock([operation] {
    if (operation->isExecuting()) operation->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  });
}
