#include "MentorixKit/catalog/MXKVSMTaskOperations.h"

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "MentorixKit/protocol/MXKWaitForVSMConfigurationToPopulateRequest.h"
#include "platform/foundation/PFRunLoop.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/catalog/MXKActiveClassProviding.h"
#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "MentorixKit/catalog/MXKWaitForACLToFinishUpdatingOperation.h"
#include "platform/foundation/PFLogger.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/LSKCourse.h"
#include "platform/lessonarykit/LSKFetchActiveControlGroupIdentifierRequest.h"
#include "platform/lessonarykit/LSKFetchActiveControlGroupIdentifierResultObject.h"
#include "platform/lessonarykit/LSKFetchCoursesRequest.h"
#include "platform/lessonarykit/LSKFetchCoursesResultObject.h"

bool MXKWaitForVSMConfigurationToPopulateOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                                    PFErrorRef* error) {
  return mxk_validatedRequest<MXKWaitForVSMConfigurationToPopulateRequest>(request, error) != nullptr;
}

void MXKWaitForVSMConfigurationToPopulateOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  catalogController_ =
      std::static_pointer_cast<MXKCourseCatalogController>(mxk_daemonCourseCatalogController().shared_from_this());
  std::weak_ptr<MXKWaitForVSMConfigurationToPopulateOperation> weakSelf =
      self<MXKWaitForVSMConfigurationToPopulateOperation>();
  observation_ = catalogController_->addObserver("hasPopulatedVSMData", 0, [weakSelf](const PFKeyValueChange&) {
    if (auto operation = weakSelf.lock()) operation->checkIfVSMDataIsPopulated();
  });
  checkIfVSMDataIsPopulated();
}

void MXKWaitForVSMConfigurationToPopulateOperation::checkIfVSMDataIsPopulated() {
  PF_ASSERT_MAIN_THREAD();
  if (isExecuting() && catalogController_->hasPopulatedVSMData()) endOperationWithResultObject(nullptr);
}

void MXKWaitForVSMConfigurationToPopulateOperation::didCancel() {
  MXKMentorixTaskOperation::didCancel();
  mxk_endWhenCancelled(self<MXKWaitForVSMConfigurationToPopulateOperation>());
}

void MXKWaitForVSMConfigurationToPopulateOperation::operationWillFinish() {
  MXKMentorixTaskOperation::operationWillFinish();
  PFRunLoop::main().performBlock([token = std::move(observation_)] {});
}

bool MXKFetchVSMLocationsOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  return mxk_validatedRequest<MXKFetchVSMLocationsRequest>(request, error) != nullptr;
}

void MXKFetchVSMLocationsOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  // Neither a catalog outside the school directory nor this controller,
  // which reaches no location provider, has locations to give.
  endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorMissingItem));
}

bool MXKLookupStudentsOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  auto lookup = mxk_validatedRequest<MXKLookupStudentsRequest>(request, error);
  return lookup && mxk_requireField(lookup->studentIdentifiers().has_value(), "studentIdentifier", error);
}

void MXKLookupStudentsOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  // Without a school directory there is no source to ask; the request ends
  // rather than waiting for one.
  endOperationWithError(MXKError(MXKErrorCodeUnavailableInMode));
}
