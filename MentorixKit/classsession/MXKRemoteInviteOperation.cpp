/*
 * Wraps another operation and lets it stand for this handler's work. Running it asks the lessonary
 * manager for the invitation operation, hooks two callbacks to it and queues it; the callbacks
 * then copy its counts and its error or result onto the handler. runWithRequest dereferences the
 * student ID unchecked, so it relies on validateRequest having passed.
 */
#include "MentorixKit/classsession/MXKRemoteInviteOperation.h"

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/classsession/MXKClassSessionHandlerSupport.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"

bool MXKRemoteInviteOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  auto invite = mxk_validatedRequest<MXKRemoteInviteRequest>(request, error);
  return invite && mxk_requireField(invite->studentVorelID().has_value(), "studentVorelID", error);
}

std::shared_ptr<MXKLessonaryManager> MXKRemoteInviteOperation::lessonaryManager() const {
  return mxk_daemonLessonaryManager();
}

void MXKRemoteInviteOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  inviteStudentWithVorelID(*std::static_pointer_cast<MXKRemoteInviteRequest>(request)->studentVorelID());
}

void MXKRemoteInviteOperation::inviteStudentWithVorelID(const std::string& vorelID) {
  PF_ASSERT_MAIN_THREAD();
  underlyingInviteOperation_ = lessonaryManager()->operationToInviteStudentVorelID(vorelID);
  // This object holds the wrapped operation, so callbacks holding the handler strongly would form
  // a cycle.
  auto weak = weakAs<MXKRemoteInviteOperation>();
  underlyingInviteOperation_->addTargetSelectorForOperationEvents(
      nullptr,
      [weak](const KXTOperationRef& operation) {
        if (auto self = weak.lock()) self->underlyingInviteOperationDidProgress(operation);
      },
      KXTOperationEventProgressed);
  underlyingInviteOperation_->addTargetSelectorForOperationEvents(
      nullptr,
      [weak](const KXTOperationRef& operation) {
        if (auto self = weak.lock()) self->underlyingInviteOperationDidFinish(operation);
      },
      KXTOperationEventFinished);
  // Queued only after both callbacks are attached, so an early finish cannot be missed.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(underlyingInviteOperation_);
  // A cancel that came before the invitation existed reaches it now.
  if (isCanceled()) underlyingInviteOperation_->cancel();
}

void MXKRemoteInviteOperation::underlyingInviteOperationDidProgress(const KXTOperationRef& operation) {
  if (!isExecuting()) return;
  // Each count is written only if it differs: going from 3 of 10 to 4 of 10 sets the completed
  // count alone.
  if (totalUnitCount() != operation->totalUnitCount()) setTotalUnitCount(operation->totalUnitCount());
  if (completedUnitCount() != operation->completedUnitCount()) setCompletedUnitCount(operation->completedUnitCount());
}

void MXKRemoteInviteOperation::underlyingInviteOperationDidFinish(const KXTOperationRef& operation) {
  // A finish that arrives once the handler is no longer executing must not end it again.
  if (!isExecuting()) return;
  if (auto error = operation->error()) return endOperationWithError(error);
  endOperationWithResultObject(operation->resultObject());
}

void MXKRemoteInviteOperation::didCancel() {
  auto self = sharedAs<MXKRemoteInviteOperation>();
  // Runs on the main loop, where the wrapped operation is created, so the pointer is not read
  // while being set. If it is still null, the isCanceled check after queueing passes the cancel
  // on.
  PFRunLoop::main().performBlock([self] {
    if (self->underlyingInviteOperation_) self->underlyingInviteOperation_->cancel();
  });
}
