/*
 * Answers three school-directory requests on the daemon's shared course catalog controller:
 * waiting until directory data has arrived, listing locations, and looking students up. The
 * locations request ends within its run call. The other two stay executing until a later callback,
 * so each callback reaches its operation weakly and checks that it is still executing before
 * ending it. Validation runs separately from the run step, which relies on it for the request's
 * type and required fields.
 */
#include "MentorixKit/catalog/MXKVSMTaskOperations.h"

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKLocation.h"
#include "MentorixKit/catalog/MXKLocationProviding.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/catalog/MXKVSMUserFetcherBackedStudentFetcher.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/PFAssert.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "MentorixKit/protocol/MXKWaitForVSMConfigurationToPopulateRequest.h"
#include "platform/foundation/PFRunLoop.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/catalog/MXKActiveClassProviding.h"
#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "MentorixKit/catalog/MXKWaitForACLToFinishUpdatingOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/values/LSKCourse.h"
#include "platform/lessonarykit/requests/LSKFetchActiveControlGroupIdentifierRequest.h"
#include "platform/lessonarykit/requests/LSKFetchActiveControlGroupIdentifierResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchCoursesRequest.h"
#include "platform/lessonarykit/requests/LSKFetchCoursesResultObject.h"

bool MXKWaitForVSMConfigurationToPopulateOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                                    PFErrorRef* error) {
  return mxk_validatedRequest<MXKWaitForVSMConfigurationToPopulateRequest>(request, error) != nullptr;
}

void MXKWaitForVSMConfigurationToPopulateOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  // Keeps a shared hold on the controller for as long as the operation lives, because later
  // notifications read it again.
  catalogController_ = mxk_daemonCourseCatalogController().sharedAs<MXKCourseCatalogController>();
  auto weakSelf = weakAs<MXKWaitForVSMConfigurationToPopulateOperation>();
  // The operation owns the observation, so the callback holds the operation only weakly and does
  // not prolong its life.
  observation_ = catalogController_->addObserver("hasPopulatedVSMData", 0, [weakSelf](const PFKeyValueChange&) {
    if (auto operation = weakSelf.lock()) operation->checkIfVSMDataIsPopulated();
  });
  // A directory whose roster cannot be read never becomes populated: the
  // wait is bounded and then ends with why.
  timeout_ = mxk_endWithDirectoryErrorAfterWait(sharedAs<MXKWaitForVSMConfigurationToPopulateOperation>(),
                                                *catalogController_);
  // Checked once by hand after observing has begun: data that arrived earlier may bring no further
  // change, and the request would otherwise sit until the timeout.
  checkIfVSMDataIsPopulated();
}

void MXKWaitForVSMConfigurationToPopulateOperation::checkIfVSMDataIsPopulated() {
  PF_ASSERT_MAIN_THREAD();
  // Several paths lead here, and a notification can come after the timeout or a cancel has ended
  // the operation; the executing test keeps it from ending twice. Success carries no result
  // object.
  if (isExecuting() && catalogController_->hasPopulatedVSMData()) endOperationWithResultObject(nullptr);
}

void MXKWaitForVSMConfigurationToPopulateOperation::didCancel() {
  MXKMentorixTaskOperation::didCancel();
  mxk_endWhenCancelled(sharedAs<MXKWaitForVSMConfigurationToPopulateOperation>());
}

void MXKWaitForVSMConfigurationToPopulateOperation::operationWillFinish() {
  MXKMentorixTaskOperation::operationWillFinish();
  // Both tokens move into a main-thread block, so the timeout is cancelled there whichever thread
  // finishes the operation. The timeout is null if the operation finishes before the run step has
  // set it.
  PFRunLoop::main().performBlock([token = std::move(observation_), timeout = std::move(timeout_)] {
    if (timeout) timeout->cancel();
  });
}

bool MXKFetchVSMLocationsOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  return mxk_validatedRequest<MXKFetchVSMLocationsRequest>(request, error) != nullptr;
}

void MXKFetchVSMLocationsOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  auto& controller = mxk_daemonCourseCatalogController();
  // Must come before the provider is used: the assertion below holds only for a controller backed
  // by the school directory.
  if (!controller.isVSM()) return endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorMissingItem));
  auto provider = controller.locationProvider();
  PF_ASSERT(provider != nullptr, "Location provider should not be nil when device supports custom VSM classes.");
  auto result = std::make_shared<MXKFetchVSMLocationsResultObject>();
  result->setLocations(provider->locations());
  endOperationWithResultObject(result);
}

bool MXKLookupStudentsOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  auto lookup = mxk_validatedRequest<MXKLookupStudentsRequest>(request, error);
  // A missing list is refused here, which lets the run step dereference the optional unchecked. An
  // empty list has a value and passes.
  return lookup && mxk_requireField(lookup->studentIdentifiers().has_value(), "studentIdentifier", error);
}

void MXKLookupStudentsOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto fetcher = mxk_daemonCourseCatalogController().studentFetcher();
  // Without a school directory there is no source to ask; the request ends
  // rather than waiting for one.
  if (!fetcher) return endOperationWithError(MXKError(MXKErrorCodeUnavailableInMode));
  auto lookup = std::static_pointer_cast<MXKLookupStudentsRequest>(request);
  auto weakSelf = weakAs<MXKLookupStudentsOperation>();
  fetcher->fetchStudentsWithIdentifiersCompletion(
      *lookup->studentIdentifiers(), [weakSelf](std::map<std::string, std::shared_ptr<MXKStudent>> found, PFErrorRef error) {
        // The fetcher answers on its own thread, so the answer moves to the main thread before the
        // operation is touched. The block is mutable so that the map can be moved out of it.
        PFRunLoop::main().performBlock([weakSelf, found = std::move(found), error]() mutable {
          auto operation = weakSelf.lock();
          if (!operation || !operation->isExecuting()) return;
          // An error wins over any students that came with it. Unknown identifiers are no error:
          // asking for A and B when only A is known succeeds with one entry.
          if (error) return operation->endOperationWithError(error);
          auto result = std::make_shared<MXKLookupStudentsResultObject>();
          result->setStudentsByIdentifier(std::move(found));
          operation->endOperationWithResultObject(result);
        });
      });
}

void MXKLookupStudentsOperation::didCancel() {
  MXKMentorixTaskOperation::didCancel();
  mxk_endWhenCancelled(sharedAs<MXKLookupStudentsOperation>());
}
