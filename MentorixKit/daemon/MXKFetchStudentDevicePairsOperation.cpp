#include "MentorixKit/daemon/MXKFetchStudentDevicePairsOperation.h"

#include "MentorixKit/catalog/MXKActiveClassProviding.h"
#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"

bool MXKFetchStudentDevicePairsOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                          PFErrorRef* error) {
  auto fetch = mxk_validatedRequest<MXKFetchStudentDevicePairsRequest>(request, error);
  return fetch && mxk_requireField(fetch->courseIdentifier() != nullptr, "request.courseIdentifier", error);
}

void MXKFetchStudentDevicePairsOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto fetch = std::static_pointer_cast<MXKFetchStudentDevicePairsRequest>(request);
  const auto& identifier = *fetch->courseIdentifier();
  if (!mxk_daemonCourseCatalogController().courseWithIdentifier(identifier))
    return endOperationWithError(mxk_courseNotFoundError(identifier));
  auto activeClass = mxk_daemonActiveClassIfAny();
  const auto& active = activeClass ? activeClass->activeCourseIdentifier() : nullptr;
  if (active && PFObjectsEqual(active, fetch->courseIdentifier()))
    return endOperationWithError(MXKError(MXKErrorCodeNotImplemented));
  auto result = std::make_shared<MXKFetchStudentDevicePairsResultObject>();
  result->setStudentDeviceIdentifiers(std::vector<MXKStudentDevicePairIdentifierRef>{});
  endOperationWithResultObject(result);
}
