/*
 * Checks a request for the device pairs of one course and answers it. Validation settles both the
 * request's class and the presence of a course identifier, and the run relies on that when it
 * casts and dereferences without looking again. The run then asks the catalog for the course
 * before it asks the active class for pairs.
 */
#include "MentorixKit/daemon/MXKFetchStudentDevicePairsOperation.h"

#include "MentorixKit/catalog/MXKActiveClassProviding.h"
#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "platform/kestrix/KXTError.h"

namespace {
PFErrorRef fetchPairsInvalidParameterError(const char* field) {
  return KXTErrorWithCodeAndUserInfo(KXTErrorInvalidParameter, {{kKXTInvalidParameterErrorKey, PFValue(field)}});
}
}  // namespace

bool MXKFetchStudentDevicePairsOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                          PFErrorRef* error) {
  auto fetch = std::dynamic_pointer_cast<MXKFetchStudentDevicePairsRequest>(request);
  if (!fetch) return PFSetError(error, fetchPairsInvalidParameterError("request"));
  if (!fetch->courseIdentifier()) return PFSetError(error, fetchPairsInvalidParameterError("request.courseIdentifier"));
  return true;
}

void MXKFetchStudentDevicePairsOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto fetch = std::static_pointer_cast<MXKFetchStudentDevicePairsRequest>(request);
  const auto& identifier = *fetch->courseIdentifier();
  // With no active class, an unknown course would otherwise get the same empty list as a known
  // one.
  if (!mxk_daemonCourseCatalogController().courseWithIdentifier(identifier))
    return endOperationWithError(mxk_courseNotFoundError(identifier));
  auto activeClass = mxk_daemonActiveClassIfAny();
  auto result = std::make_shared<MXKFetchStudentDevicePairsResultObject>();
  // Having no active class is still a success: the list is set, but empty.
  result->setStudentDeviceIdentifiers(activeClass ? activeClass->studentDevicePairsForCourseWithIdentifier(identifier)
                                                  : std::vector<MXKStudentDevicePairIdentifierRef>{});
  endOperationWithResultObject(result);
}
