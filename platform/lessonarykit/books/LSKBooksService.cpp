/*
 * Runs one request against the in-process books service. main() connects a new client, prepares a
 * remote operation, listens for its end, starts the timer and queues the remote. The remote's end,
 * the timer or a cancel then ends this operation, and operationWillFinish() takes the connection
 * down on the main thread.
 */
#include "platform/lessonarykit/books/LSKBooksService.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/LSKError.h"

namespace {
const PFLogger& booksServiceLogger() {
  static const PFLogger log("LessonaryKit", "Books");
  return log;
}
}  // namespace

// Every caller gets the same server, so an answer installed on it is there for connections opened
// by later operations.
const std::shared_ptr<LSKTaskServiceStandIn>& LSKBooksServiceStandIn::shared() {
  PF_ASSERT_MAIN_THREAD();
  static const std::shared_ptr<LSKTaskServiceStandIn> standIn = std::make_shared<LSKTaskServiceStandIn>(
      "The books service is not available on this computer.", booksServiceLogger());
  return standIn;
}

void LSKBooksServiceOperation::main() {
  PF_ASSERT_MAIN_THREAD();
  // An operation cancelled before it starts ends here, before any client or timer exists.
  if (isCanceled()) return endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  client_ = std::make_shared<KXTTaskClient>();
  client_->connectWithTransport(LSKBooksServiceStandIn::shared()->connectInProcess());
  remote_ = client_->prepareTaskOperationForRequest(request_);
  // This operation owns remote_ and timer_, so callbacks holding it strongly could form a cycle
  // and keep it alive; they lock the weak pointer when they run.
  auto weak = weakAs<LSKBooksServiceOperation>();
  remote_->addTargetSelectorForOperationEvents(
      sharedAs<LSKBooksServiceOperation>(),
      [weak](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weak.lock()) self->remoteOperationDidFinish(finished);
      },
      KXTOperationEventFinished);
  // A timeout of zero or less sets no timer, leaving the remote's end or a cancel to finish the
  // operation.
  if (timeout_ > 0) {
    timer_ = PFRunLoop::main().scheduleTimer(timeout_, [weak] {
      auto self = weak.lock();
      if (!self) return;
      booksServiceLogger().error("The books service did not answer %{public}@ in time", self->request_->className());
      self->endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorTimedOut));
    });
  }
  // Queued last, once the listener is in place, so that a quick end is not missed.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(remote_);
}

void LSKBooksServiceOperation::remoteOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  // The error is tested first; the result object is passed on only when there is none.
  if (auto error = operation->error()) return endOperationWithError(error);
  endOperationWithResultObject(operation->resultObject());
}

void LSKBooksServiceOperation::didCancel() {
  auto weak = weakAs<LSKBooksServiceOperation>();
  PFDispatchMain([weak] {
    // State is checked when the block runs, not when it is posted: the operation may have ended
    // meanwhile, and one that has not started is ended by main() instead.
    if (auto self = weak.lock(); self && self->isExecuting()) {
      self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
    }
  });
}

// Moving the members into the block lets it finish the teardown even if this operation is
// destroyed before the block runs.
void LSKBooksServiceOperation::operationWillFinish() {
  // Whatever ended it, nothing of the connection outlives it. The end may
  // come from any thread; the client is the main thread's.
  PFDispatchMain([timer = std::move(timer_), remote = std::move(remote_), client = std::move(client_)] {
    // Any of the three may be empty, as when main() ended before connecting or no timer was set.
    if (timer) timer->cancel();
    if (remote && !remote->isFinished()) remote->cancel();
    if (client) client->invalidate();
  });
}
