/*
 * Runs one expiration check as a chain of steps on the main thread: fetch, prompt,
 * acknowledgement, removal. The two requests go through start(), which queues the daemon operation
 * and routes its finish back to a member function. Between the prompt and the acknowledgement no
 * request is running and the operation simply stays executing. Each step first tests
 * isExecuting(), so a callback that arrives after the operation has ended, for example through
 * cancellation, does nothing.
 */
#include "LessonaryViewModelKit/classes/expiration/LVMCourseExpirationInteraction.h"

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseExpiration.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

LVMCourseExpirationInteraction::LVMCourseExpirationInteraction(
    std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy,
    const std::shared_ptr<LVMCourseExpirationInteractionDelegate>& delegate, std::shared_ptr<MXKCourse> course)
    : course_(std::move(course)), daemonProxy_(std::move(daemonProxy)), delegate_(delegate) {
  // The proxy and course are checked through the members, as their parameters were moved from. The
  // delegate is held weakly, so its owner must keep it alive until the prompt.
  PF_ASSERT(daemonProxy_ != nullptr, "Invalid parameter not satisfying: %@", "daemonProxy");
  PF_ASSERT(delegate != nullptr, "Invalid parameter not satisfying: %@", "delegate");
  PF_ASSERT(course_ != nullptr, "Invalid parameter not satisfying: %@", "course");
}

LVMCourseExpirationInteraction::~LVMCourseExpirationInteraction() {
  // Nobody is left to use the answer; the finish callback holds a weak pointer that no longer
  // locks.
  if (fetchExpirationsOperation_) fetchExpirationsOperation_->cancel();
}

void LVMCourseExpirationInteraction::main() {
  // The strong pointer keeps the operation alive until the main run loop gets to the block.
  auto self = sharedAs<LVMCourseExpirationInteraction>();
  PFRunLoop::main().performBlock([self] { self->run(); });
}

void LVMCourseExpirationInteraction::didCancel() {
  auto self = sharedAs<LVMCourseExpirationInteraction>();
  PFRunLoop::main().performBlock([self] { self->cancelOnMainThread(); });
}

// Queues a daemon request and has `target` called when it finishes, whether it succeeded or
// failed; the target must look at error() itself. The targets assert the main thread, and no hop
// is made for them here.
std::shared_ptr<KXTRemoteTaskOperation> LVMCourseExpirationInteraction::start(
    std::shared_ptr<KXTTaskRequest> request,
    void (LVMCourseExpirationInteraction::*target)(const std::shared_ptr<KXTOperation>&)) {
  auto operation = daemonProxy_->operationForRequest(request);
  PF_ASSERT(operation != nullptr, "%@: the daemon proxy gave no operation", className());
  // This object stores the operation and the operation stores the callback, so a strong capture
  // here would tie the two together in a cycle.
  std::weak_ptr<LVMCourseExpirationInteraction> weak = weakAs<LVMCourseExpirationInteraction>();
  operation->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weak, target](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weak.lock()) ((*self).*target)(finished);
      },
      KXTOperationEventFinished);
  // Added only after the callback is registered, so that a quick finish cannot be missed.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  return operation;
}

void LVMCourseExpirationInteraction::run() {
  PF_ASSERT_MAIN_THREAD();
  // A cancellation may have ended the operation between main() and this block.
  if (!isExecuting()) return;
  auto request = std::make_shared<MXKFetchCourseExpirationsRequest>();
  request->setCourseIdentifiers(std::vector<FWFControlGroupIdentifierRef>{course_->courseIdentifier()});
  fetchExpirationsOperation_ = start(request, &LVMCourseExpirationInteraction::fetchDidFinish);
}

void LVMCourseExpirationInteraction::fetchDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting()) return;
  if (auto error = operation->error()) {
    mxk_lessonaryOperation().error("%{public}@: Failed to fetch course expirations: %{public}@", description(), error);
    endOperationWithError(error);
    return;
  }
  // A result of another type casts to null and is treated like a missing entry: nothing has
  // expired.
  auto result = std::dynamic_pointer_cast<MXKFetchCourseExpirationsResultObject>(operation->resultObject());
  expiration_ = nullptr;
  if (result && result->courseExpirationsByCourseIdentifier()) {
    const auto& entries = *result->courseExpirationsByCourseIdentifier();
    if (auto it = entries.find(course_->courseIdentifier()); it != entries.end()) expiration_ = it->second;
  }
  // Either kind of expiry is enough to prompt. A valid teacher with two expired students prompts,
  // and so does an expired teacher with none; a valid teacher with none ends here.
  if (!expiration_ || (!expiration_->isCourseExpired() && expiration_->expiredStudents().empty())) {
    endOperationWithResultObject(nullptr);
    return;
  }
  auto delegate = delegate_.lock();
  if (!delegate) {
    // Nobody left to show it to: nothing is removed unseen.
    endOperationWithResultObject(nullptr);
    return;
  }
  // Set before the delegate is called: if it runs the handler at once, expirationWasAcknowledged()
  // would otherwise drop the answer.
  prompting_ = true;
  std::weak_ptr<LVMCourseExpirationInteraction> weak = weakAs<LVMCourseExpirationInteraction>();
  delegate->interactionDidRequestToPresentExpirationAcknowledgementHandler(*this, expiration_, [weak] {
    if (auto self = weak.lock()) self->expirationWasAcknowledged();
  });
}

void LVMCourseExpirationInteraction::expirationWasAcknowledged() {
  PF_ASSERT_MAIN_THREAD();
  // Only the first acknowledgement counts, so a repeated tap cannot send a second removal request.
  if (!isExecuting() || !prompting_) return;
  prompting_ = false;
  updateCourse();
}

void LVMCourseExpirationInteraction::updateCourse() {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting()) return;
  // With only the teacher expired there is nobody to remove. A class that cannot be changed keeps
  // its expired students, and the check still ends without an error.
  if (!course_->isModifiable() || expiration_->expiredStudents().empty()) {
    endOperationWithResultObject(nullptr);
    return;
  }
  std::vector<std::string> identifiers;
  // The students acknowledged are the ones removed, since both lists come from expiration_. They
  // go into one request, so a single finish ends the operation.
  for (const auto& student : expiration_->expiredStudents()) identifiers.push_back(student->studentIdentifier());
  auto request = std::make_shared<MXKDeleteStudentsRequest>();
  request->setStudentIdentifiers(std::move(identifiers));
  request->setCourseIdentifier(course_->courseIdentifier());
  deleteStudentsOperation_ = start(request, &LVMCourseExpirationInteraction::deleteDidFinish);
}

void LVMCourseExpirationInteraction::deleteDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting()) return;
  if (auto error = operation->error()) {
    mxk_lessonaryOperation().error("%{public}@: Failed to delete expired students: %{public}@", description(), error);
    endOperationWithError(error);
    return;
  }
  endOperationWithResultObject(nullptr);
}

void LVMCourseExpirationInteraction::cancelOnMainThread() {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting()) return;
  if (fetchExpirationsOperation_) fetchExpirationsOperation_->cancel();
  if (deleteStudentsOperation_) deleteStudentsOperation_->cancel();
  if (prompting_) {
    // Cleared before the delegate is called, so an acknowledgement set off by the dismissal is
    // ignored. An alert already answered is not dismissed again.
    prompting_ = false;
    if (auto delegate = delegate_.lock()) delegate->interactionDidRequestToDismissExpiration(*this, expiration_);
  }
  // Comes last, because the operation must still be executing while its requests and alert are
  // taken down.
  endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
}
