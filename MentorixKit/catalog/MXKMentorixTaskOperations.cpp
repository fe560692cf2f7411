/*
 * Answers the fetch of teachers and the change of the current teacher's record from the daemon's
 * course catalog. A fetch may have to wait: it registers an observer and a timeout, then tries at
 * once, and each later notification tries again until the directory data is there. Whatever ends
 * it, operationWillFinish releases both. A change does not wait; it is checked against the current
 * teacher and written straight away.
 */
#include "MentorixKit/catalog/MXKMentorixTaskOperations.h"

#include <set>

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/catalog/MXKActiveClassProviding.h"
#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "MentorixKit/catalog/MXKWaitForACLToFinishUpdatingOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKWaitForVSMConfigurationToPopulateRequest.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/values/LSKCourse.h"
#include "platform/lessonarykit/requests/LSKFetchActiveControlGroupIdentifierRequest.h"
#include "platform/lessonarykit/requests/LSKFetchActiveControlGroupIdentifierResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchCoursesRequest.h"
#include "platform/lessonarykit/requests/LSKFetchCoursesResultObject.h"

bool MXKFetchMentorixsOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  return mxk_validatedRequest<MXKFetchMentorixsRequest>(request, error) != nullptr;
}

void MXKFetchMentorixsOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  auto& controller = mxk_daemonCourseCatalogController();
  // The operation owns the observation token, so a strong reference in the observer could keep the
  // two alive through each other.
  auto weakSelf = weakAs<MXKFetchMentorixsOperation>();
  // The controller announces its populated state under this key; observing
  // it is what makes a pending fetch end when the directory data arrives.
  observation_ = controller.addObserver("hasPopulatedVSMData", 0, [weakSelf](const PFKeyValueChange&) {
    if (auto operation = weakSelf.lock()) operation->checkIfReady();
  });
  observing_ = true;
  timeout_ = mxk_endWithDirectoryErrorAfterWait(sharedAs<MXKFetchMentorixsOperation>(), controller);
  // The data may have arrived before the observer was added, in which case no notification need
  // follow. This call comes last because it can end the operation, and operationWillFinish must
  // then find the token, the timeout and the flag already set.
  checkIfReady();
}

void MXKFetchMentorixsOperation::checkIfReady() {
  PF_ASSERT_MAIN_THREAD();
  // A notification can still come in after the operation has ended, because the observer is
  // released by a block queued on the main run loop.
  if (!isExecuting()) return;
  auto& controller = mxk_daemonCourseCatalogController();
  if (!controller.hasPopulatedVSMData()) return;

  auto fetch = std::static_pointer_cast<MXKFetchMentorixsRequest>(request());
  std::vector<std::shared_ptr<MXKCourse>> courses;
  if (fetch->courseIdentifier()) {
    // An unknown course is not an error here: the answer then holds at most the current teacher.
    if (auto course = controller.courseWithIdentifier(*fetch->courseIdentifier())) courses.push_back(course);
  } else {
    courses = controller.courses();
  }
  // The set drops teachers shared between courses and orders the rest by identifier. Courses with
  // teachers A, B and B, C and the current teacher D give A, B, C, D.
  std::set<std::string> identifiers;
  for (const auto& course : courses)
    for (const auto& identifier : course->mentorixIdentifiers().value_or(std::vector<std::string>{}))
      identifiers.insert(identifier);
  auto own = controller.mentorixIdentifier();
  if (own) identifiers.insert(*own);

  auto result = std::make_shared<MXKFetchMentorixsResultObject>();
  if (own) result->setCurrentMentorix(controller.studentWithIdentifier(*own));
  std::vector<std::shared_ptr<MXKStudent>> all;
  // An identifier without a record in the catalog is left out, so the answer can be shorter than
  // the set.
  for (const auto& identifier : identifiers)
    if (auto record = controller.studentWithIdentifier(identifier)) all.push_back(std::move(record));
  result->setAllMentorixs(std::move(all));
  endOperationWithResultObject(result);
}

void MXKFetchMentorixsOperation::didCancel() {
  MXKMentorixTaskOperation::didCancel();
  mxk_endWhenCancelled(sharedAs<MXKFetchMentorixsOperation>());
}

void MXKFetchMentorixsOperation::operationWillFinish() {
  MXKMentorixTaskOperation::operationWillFinish();
  // An operation that ends before it has run has registered nothing. Clearing the flag below makes
  // a repeated call return here too.
  if (!observing_) return;
  // Ends may come from any thread; the token is released where the
  // observation was made.
  PFRunLoop::main().performBlock([token = std::move(observation_), timeout = std::move(timeout_)] {
    // The token needs no call of its own: the block owns it and releases it when the block is
    // destroyed.
    if (timeout) timeout->cancel();
  });
  observing_ = false;
}

bool MXKSetMentorixOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  auto set = mxk_validatedRequest<MXKSetMentorixRequest>(request, error);
  return set && mxk_requireField(set->mentorix() != nullptr, "request.mentorix", error);
}

void MXKSetMentorixOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto set = std::static_pointer_cast<MXKSetMentorixRequest>(request);
  auto& controller = mxk_daemonCourseCatalogController();
  auto own = controller.mentorixIdentifier();
  auto record = own ? controller.studentWithIdentifier(*own) : nullptr;
  // A record is found only when there is a current teacher, so past this line the identifier
  // dereferenced below has a value.
  if (!record || !record->isModifiable()) return endOperationWithError(mxk_notModifiableError());
  // The request carries a whole record, and its identifier decides whom it would change; only the
  // current teacher's own is accepted.
  if (set->mentorix()->studentIdentifier() != *own)
    return endOperationWithError(MXKError(MXKErrorCodeOperationNotAvailableForUser));
  controller.performChanges([&] { controller.upsertStudent(set->mentorix()); },
                            mxk_endingCompletion(sharedAs<MXKSetMentorixOperation>()));
}
