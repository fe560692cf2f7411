/*
 * Carries out a teacher's answer to an unenrolment request by sending a request to the student's
 * devices and waiting for them. Both operations take the same path: the request is validated,
 * runWithRequest checks the course, the membership and the devices, and sendToStudentDevices
 * queues one batch. When the batch finishes, its event block calls batchDidFinish, where the two
 * differ: accepting changes the catalog, denying just ends. Failures on the way end the operation
 * with an error.
 */
#include "MentorixKit/catalog/MXKUnenrollTaskOperations.h"

#include <algorithm>

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/catalog/MXKActiveClassProviding.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/requests/LSKLeaveControlGroupRequest.h"
#include "platform/lessonarykit/requests/LSKSetRequestingUnenrollmentFromControlGroupRequest.h"

namespace {

// The run methods cast the request without a check and dereference both identifiers, so they rely
// on this having succeeded. The checks short-circuit, so the first one that fails is the one
// reported.
template <class Request>
bool validateUnenrollRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  auto typed = mxk_validatedRequest<Request>(request, error);
  return typed && mxk_requireField(typed->courseIdentifier() != nullptr, "request.courseIdentifier", error) &&
         mxk_requireField(typed->studentIdentifier().has_value(), "request.studentIdentifier", error);
}

// One student may have several pairs in the class, one for each device, and each of them is kept.
std::vector<std::shared_ptr<MXKStudentDevicePairIdentifier>> pairsOfStudent(const FWFControlGroupIdentifier& course,
                                                                            const std::string& student) {
  auto pairs = mxk_daemonActiveClass().studentDevicePairsForCourseWithIdentifier(course);
  std::erase_if(pairs, [&](const auto& pair) { return pair->studentIdentifier() != student; });
  return pairs;
}

}  // namespace

PFErrorRef MXKUnenrollRequestOperation::batchError(const std::shared_ptr<KXTOperation>& operation) {
  if (operation->error()) return operation->error();
  // The batch itself ends without error whatever its members did; a device
  // that failed to answer is this request's failure.
  if (auto batch = std::dynamic_pointer_cast<KXTBatchRemoteTaskOperation>(operation))
    for (const auto& member : batch->remoteTaskOperations())
      if (member->error()) return member->error();
  return nullptr;
}

// The checks go from course to membership to device, so the error names the first thing missing. A
// course without a member list counts as having no students. A null `identifier` is not handled;
// validation has to rule it out.
bool MXKUnenrollRequestOperation::canExecuteRequestOutError(const FWFControlGroupIdentifierRef& identifier,
                                                           const std::string& student, PFErrorRef* error) const {
  auto course = mxk_daemonCourseCatalogController().courseWithIdentifier(*identifier);
  if (!course) return PFSetError(error, MXKError(MXKErrorCodeCourseNotFound));
  auto members = course->studentIdentifiers().value_or(std::vector<std::string>{});
  if (std::find(members.begin(), members.end(), student) == members.end())
    return PFSetError(error, MXKErrorWithCodeAndUserInfo(MXKErrorCodeStudentDevicePairNotFound,
                                                         {{"Identifier", PFValue(student)}}));
  if (pairsOfStudent(*identifier, student).empty())
    return PFSetError(error, MXKError(MXKErrorCodeStudentDevicePairOffline));
  return true;
}

void MXKUnenrollRequestOperation::sendToStudentDevices(const std::shared_ptr<KXTTaskRequest>& deviceRequest,
                                                       const FWFControlGroupIdentifierRef& course,
                                                       const std::string& student) {
  auto& manager = mxk_daemonActiveClass();
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> operations;
  for (const auto& pair : pairsOfStudent(*course, student))
    operations.push_back(manager.taskOperationToPerformRequestOnStudentDevicePair(deviceRequest, pair));
  // The pairs are read again here instead of being passed on from the earlier check, so the list
  // is tested for being empty once more.
  if (operations.empty()) return endOperationWithError(MXKError(MXKErrorCodeStudentDevicePairOffline));

  batch_ = std::make_shared<KXTBatchRemoteTaskOperation>(std::move(operations));
  // The batch is held in `batch_` and holds this block, so a strong reference in the block would
  // tie the two together. The isExecuting test drops a finish event that arrives after the
  // operation has ended.
  auto weakSelf = weakAs<MXKUnenrollRequestOperation>();
  batch_->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weakSelf](const std::shared_ptr<KXTOperation>& batch) {
        auto operation = weakSelf.lock();
        if (operation && operation->isExecuting()) operation->batchDidFinish(batch);
      },
      KXTOperationEventFinished);
  // Queued only after the event block is attached, so that a batch that finishes quickly is not
  // missed.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(batch_);
}

// The batch is reached on the main thread, where the operation works with it. The strong reference
// keeps the operation alive until the block runs, and `batch_` is still null when the cancel comes
// before anything was sent.
void MXKUnenrollRequestOperation::didCancel() {
  MXKMentorixTaskOperation::didCancel();
  auto operation = sharedAs<MXKUnenrollRequestOperation>();
  PFRunLoop::main().performBlock([operation] {
    if (operation->isExecuting() && operation->batch_) operation->batch_->cancel();
  });
}

bool MXKAcceptRequestToUnenrollOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                          PFErrorRef* error) {
  return validateUnenrollRequest<MXKAcceptRequestToUnenrollRequest>(request, error);
}

void MXKAcceptRequestToUnenrollOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto accept = std::static_pointer_cast<MXKAcceptRequestToUnenrollRequest>(request);
  PFErrorRef error;
  if (!canExecuteRequestOutError(accept->courseIdentifier(), *accept->studentIdentifier(), &error))
    return endOperationWithError(error);
  auto leave = std::make_shared<LSKLeaveControlGroupRequest>();
  leave->setGroupIdentifier(accept->courseIdentifier());
  sendToStudentDevices(leave, accept->courseIdentifier(), *accept->studentIdentifier());
}

// One failed device is enough to stop here: with two devices, of which one left and one gave an
// error, the catalog stays unchanged and the student is still a member. Course and student are
// looked up afresh, since the catalog may have changed during the wait.
void MXKAcceptRequestToUnenrollOperation::batchDidFinish(const std::shared_ptr<KXTOperation>& batch) {
  if (auto error = batchError(batch)) return endOperationWithError(error);
  auto accept = std::static_pointer_cast<MXKAcceptRequestToUnenrollRequest>(request());
  auto& controller = mxk_daemonCourseCatalogController();
  auto course = controller.courseWithIdentifier(*accept->courseIdentifier());
  auto student = controller.studentWithIdentifier(*accept->studentIdentifier());
  // Either may have gone while the device answered; the student has left.
  if (!course || !student) return endOperationWithResultObject(nullptr);
  controller.performChanges([&] { controller.removeStudentFromCourse(student, course); },
                            mxk_endingCompletion(sharedAs<MXKAcceptRequestToUnenrollOperation>()));
}

bool MXKDenyRequestToUnenrollOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                        PFErrorRef* error) {
  return validateUnenrollRequest<MXKDenyRequestToUnenrollRequest>(request, error);
}

void MXKDenyRequestToUnenrollOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto deny = std::static_pointer_cast<MXKDenyRequestToUnenrollRequest>(request);
  PFErrorRef error;
  if (!canExecuteRequestOutError(deny->courseIdentifier(), *deny->studentIdentifier(), &error))
    return endOperationWithError(error);
  auto answer = std::make_shared<LSKSetRequestingUnenrollmentFromControlGroupRequest>();
  answer->setGroupIdentifier(deny->courseIdentifier());
  answer->setRequestingUnenroll(false);
  sendToStudentDevices(answer, deny->courseIdentifier(), *deny->studentIdentifier());
}

// The student stays in the course, so there is no catalog change to make.
void MXKDenyRequestToUnenrollOperation::batchDidFinish(const std::shared_ptr<KXTOperation>& batch) {
  if (auto error = batchError(batch)) return endOperationWithError(error);
  endOperationWithResultObject(nullptr);
}
