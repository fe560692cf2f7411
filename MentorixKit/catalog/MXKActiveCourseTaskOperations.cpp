/*
 * Answers which class is active and changes it, both through the daemon's active-class provider. A
 * fetch ends at once with the provider's current identifier. A change first waits on a background
 * queue for access-list updates, if there is a status reporter to watch, and then sets the
 * identifier. The validate methods admit only the request types that the run methods later cast to
 * without a check, so they have to come first.
 */
#include "MentorixKit/catalog/MXKActiveCourseTaskOperations.h"

#include "MentorixKit/catalog/MXKActiveClassProviding.h"
#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKWaitForACLToFinishUpdatingOperation.h"
#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/requests/LSKFetchActiveControlGroupIdentifierRequest.h"
#include "platform/lessonarykit/requests/LSKFetchActiveControlGroupIdentifierResultObject.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "MentorixKit/protocol/MXKWaitForVSMConfigurationToPopulateRequest.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/values/LSKCourse.h"
#include "platform/lessonarykit/requests/LSKFetchCoursesRequest.h"
#include "platform/lessonarykit/requests/LSKFetchCoursesResultObject.h"

bool MXKFetchActiveCourseIdentifierOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                              PFErrorRef* error) {
  if (!KXTTaskOperation::validateRequest(request, error)) return false;
  if (std::dynamic_pointer_cast<MXKFetchActiveControlGroupIdentifierRequest>(request) ||
      std::dynamic_pointer_cast<LSKFetchActiveControlGroupIdentifierRequest>(request))
    return true;
  return PFSetError(error, LSKInvalidParameterError("request"));
}

void MXKFetchActiveCourseIdentifierOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  const auto& active = mxk_daemonActiveClass().activeCourseIdentifier();
  // The result class has to match the request class. Whatever is not the first type is taken to be
  // the LessonaryKit one, which holds because validateRequest admits only these two.
  if (std::dynamic_pointer_cast<MXKFetchActiveControlGroupIdentifierRequest>(request)) {
    auto result = std::make_shared<MXKFetchActiveControlGroupIdentifierResultObject>();
    result->setGroupIdentifier(active);
    return endOperationWithResultObject(result);
  }
  auto result = std::make_shared<LSKFetchActiveControlGroupIdentifierResultObject>();
  result->setGroupIdentifier(active);
  endOperationWithResultObject(result);
}

bool MXKSetActiveCourseIdentifierOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                            PFErrorRef* error) {
  return mxk_validatedRequest<MXKSetActiveControlGroupRequest>(request, error) != nullptr;
}

void MXKSetActiveCourseIdentifierOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  auto reporter = mxk_daemonCourseCatalogController().ACLUpdateStatusReporter();
  // Without a reporter there is nothing to wait for, so the class is set within this call.
  if (!reporter) return setActiveCourse();
  auto wait = std::make_shared<MXKWaitForACLToFinishUpdatingOperation>(reporter);
  // Kept so that didCancel can reach the wait and cancel it.
  waitForACLToFinishUpdatingOperation_ = wait;
  // This operation owns the wait, and the wait owns the handler. A strong reference in the handler
  // would close a cycle and could keep both alive.
  auto weakSelf = weakAs<MXKSetActiveCourseIdentifierOperation>();
  wait->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weakSelf](const std::shared_ptr<KXTOperation>& finished) {
        auto operation = weakSelf.lock();
        // The wait may finish after this operation has ended, for example through didCancel below;
        // the active class must not change then.
        if (!operation || !operation->isExecuting()) return;
        // A failed wait is only logged. The class is still set, because the wait is a preparation
        // and not a condition.
        if (finished->error())
          mxk_lessonaryGeneral().error("Wait for ACL to finish updating operation failed: %{public}@",
                                       PFVerboseDescription(finished->error()));
        operation->setActiveCourse();
      },
      KXTOperationEventFinished);
  // Queued only after the handler is registered, so a wait that finishes immediately cannot go
  // unnoticed.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(wait);
}

void MXKSetActiveCourseIdentifierOperation::setActiveCourse() {
  auto set = std::static_pointer_cast<MXKSetActiveControlGroupRequest>(request());
  PFErrorRef error;
  if (!mxk_daemonActiveClass().setActiveCourseIdentifier(set->groupIdentifier(), &error))
    return endOperationWithError(error);
  auto result = std::make_shared<MXKSetActiveControlGroupResultObject>();
  // Without an identifier the request ends the active class, so there is no course whose teacher
  // identity could be checked. A problem found here travels inside a successful result and does
  // not undo the change.
  if (set->groupIdentifier())
    result->setTeacherIdentityProblem(
        mxk_daemonCourseCatalogController().teacherIdentityProblemForCourseWithIdentifier(*set->groupIdentifier()));
  endOperationWithResultObject(result);
}

void MXKSetActiveCourseIdentifierOperation::didCancel() {
  MXKMentorixTaskOperation::didCancel();
  auto operation = sharedAs<MXKSetActiveCourseIdentifierOperation>();
  // The captured strong reference keeps the operation alive until the main thread gets to the
  // block. The wait is null when the change never had to wait.
  PFRunLoop::main().performBlock([operation] {
    if (operation->waitForACLToFinishUpdatingOperation_) operation->waitForACLToFinishUpdatingOperation_->cancel();
  });
}
