/*
 * Keeps a daily check of one class going by starting a separate operation for each check and
 * arming the next timer whenever one fires. A check that ends without an error leaves the monitor
 * running; one that fails stops the timer and ends the monitor with the same error. The timer and
 * the current check are touched on the main thread, which main() and didCancel() reach through the
 * main run loop.
 */
#include "LessonaryViewModelKit/classes/expiration/LVMMonitorCourseExpirationInteraction.h"

#include "LessonaryViewModelKit/classes/expiration/LVMCourseExpirationInteraction.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/LSKDateAdditions.h"

LVMMonitorCourseExpirationInteraction::LVMMonitorCourseExpirationInteraction(
    std::shared_ptr<LSKRequestPerformingProtocol> mentorixDaemonProxy,
    std::shared_ptr<LVMCourseExpirationInteractionDelegate> delegate, std::shared_ptr<MXKCourse> course)
    : course_(std::move(course)), daemonProxy_(std::move(mentorixDaemonProxy)), delegate_(std::move(delegate)) {
  PF_ASSERT(course_ != nullptr, "Invalid parameter not satisfying: %@", "course");
  PF_ASSERT(daemonProxy_ != nullptr, "Invalid parameter not satisfying: %@", "daemonProxy");
  PF_ASSERT(delegate_ != nullptr, "Invalid parameter not satisfying: %@", "expirationInteractionDelegate");
}

void LVMMonitorCourseExpirationInteraction::main() {
  // The timer belongs to the main run loop, whatever thread started us.
  auto self = sharedAs<LVMMonitorCourseExpirationInteraction>();
  PFRunLoop::main().performBlock([self] {
    if (!self->isExecuting()) return;
    self->check();
    self->scheduleNextCheck();
  });
}

void LVMMonitorCourseExpirationInteraction::scheduleNextCheck() {
  // The monitor owns the timer, so a strong capture in its block would keep both alive.
  std::weak_ptr<LVMMonitorCourseExpirationInteraction> weak = weakAs<LVMMonitorCourseExpirationInteraction>();
  expirationCheckTimer_ = PFRunLoop::main().scheduleTimer(LSKDayInterval, [weak] {
    auto self = weak.lock();
    // A null timer means stopTimer() has run, so a firing that was already under way starts no
    // check.
    if (!self || !self->isExecuting() || !self->expirationCheckTimer_) return;
    self->check();
    // The next day is counted from this firing, not from the end of the check, so a prompt left
    // open does not delay it.
    self->scheduleNextCheck();
  });
}

void LVMMonitorCourseExpirationInteraction::check() {
  PF_ASSERT_MAIN_THREAD();
  auto interaction = std::make_shared<LVMCourseExpirationInteraction>(daemonProxy_, delegate_, course_);
  // Kept so that didCancel() can reach the running check.
  currentInteraction_ = interaction;
  std::weak_ptr<LVMMonitorCourseExpirationInteraction> weak = weakAs<LVMMonitorCourseExpirationInteraction>();
  interaction->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weak](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weak.lock()) self->interactionDidFinish(finished);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(interaction);
}

void LVMMonitorCourseExpirationInteraction::interactionDidFinish(const std::shared_ptr<KXTOperation>& interaction) {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting()) return;
  if (auto error = interaction->error()) {
    mxk_lessonaryOperation().error("%{public}@: Failed to complete course expiration interaction: %{public}@",
                                   description(), error);
    stopTimer();
    endOperationWithError(error);
    return;
  }
  // An earlier check may finish after a newer one has taken its place. If Monday's alert is
  // answered on Tuesday, Tuesday's check stays current.
  if (interaction == currentInteraction_) currentInteraction_ = nullptr;
}

void LVMMonitorCourseExpirationInteraction::stopTimer() {
  if (expirationCheckTimer_) expirationCheckTimer_->cancel();
  // Null is also the mark that the timer block and hasExpirationCheckTimer() read; a second call
  // finds nothing to cancel.
  expirationCheckTimer_ = nullptr;
}

void LVMMonitorCourseExpirationInteraction::didCancel() {
  auto self = sharedAs<LVMMonitorCourseExpirationInteraction>();
  PFRunLoop::main().performBlock([self] {
    if (!self->isExecuting()) return;
    // The timer stops first so that no new check starts, then the current check is cancelled,
    // which takes down its open alert. If that check's finish arrives after the end below,
    // interactionDidFinish() ignores it.
    self->stopTimer();
    if (self->currentInteraction_) self->currentInteraction_->cancel();
    self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  });
}
