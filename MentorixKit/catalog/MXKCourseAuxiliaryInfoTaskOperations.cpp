/*
 * Serves three requests from the daemon's course catalog controller: looking up device groups,
 * fetching a course's auxiliary info and updating it. validateRequest checks the type and the
 * required field, and runWithRequest relies on that when it casts and dereferences. Plain reads
 * end the operation directly, while writes go through performChanges and leave the ending to its
 * completion.
 */
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfoTaskOperations.h"

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/catalog/MXKActiveClassProviding.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "MentorixKit/catalog/MXKWaitForACLToFinishUpdatingOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "MentorixKit/protocol/MXKWaitForVSMConfigurationToPopulateRequest.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/values/LSKCourse.h"
#include "platform/lessonarykit/requests/LSKFetchActiveControlGroupIdentifierRequest.h"
#include "platform/lessonarykit/requests/LSKFetchActiveControlGroupIdentifierResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchCoursesRequest.h"
#include "platform/lessonarykit/requests/LSKFetchCoursesResultObject.h"

// The type check comes first so that the field is not read through a null pointer. An empty
// identifier list is valid and gives an empty result.
bool MXKFetchDeviceGroupsOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  auto fetch = mxk_validatedRequest<MXKFetchDeviceGroupsRequest>(request, error);
  return fetch &&
         mxk_requireField(fetch->deviceGroupIdentifiers().has_value(), "request.deviceGroupIdentifiers", error);
}

void MXKFetchDeviceGroupsOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto fetch = std::static_pointer_cast<MXKFetchDeviceGroupsRequest>(request);
  auto& controller = mxk_daemonCourseCatalogController();
  std::map<std::string, std::shared_ptr<MXKDeviceGroup>> groups;
  // Unknown identifiers are skipped, not reported, and a repeated one is kept once. Asking for
  // "a", "b", "a" when "b" is unknown returns a single entry, so callers must not expect as many
  // groups as they asked for.
  for (const auto& identifier : *fetch->deviceGroupIdentifiers())
    if (auto group = controller.deviceGroupWithIdentifier(identifier)) groups.emplace(identifier, group);
  auto result = std::make_shared<MXKFetchDeviceGroupsResultObject>();
  result->setDeviceGroupsByIdentifier(std::move(groups));
  endOperationWithResultObject(result);
}

bool MXKFetchCourseAuxiliaryInfoOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                           PFErrorRef* error) {
  auto fetch = mxk_validatedRequest<MXKFetchCourseAuxiliaryInfoRequest>(request, error);
  return fetch && mxk_requireField(fetch->courseIdentifier() != nullptr, "request.courseIdentifier", error);
}

void MXKFetchCourseAuxiliaryInfoOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto fetch = std::static_pointer_cast<MXKFetchCourseAuxiliaryInfoRequest>(request);
  auto& controller = mxk_daemonCourseCatalogController();
  const auto& identifier = fetch->courseIdentifier();
  auto info = controller.auxiliaryInfoForCourseWithIdentifier(*identifier);
  // Noted now because info is replaced by a default below and would no longer tell the two cases
  // apart.
  const bool stored = info != nullptr;
  if (!stored) {
    // Missing info is an error only if the course is unknown too. Info that is stored is returned
    // without looking up the course.
    if (!controller.courseWithIdentifier(*identifier)) return endOperationWithError(mxk_courseNotFoundError(*identifier));
    info = std::make_shared<MXKCourseAuxiliaryInfo>();
  }
  auto result = std::make_shared<MXKFetchCourseAuxiliaryInfoResultObject>();
  result->setAuxiliaryInfo(info);
  // Stored info needs no write, so the operation ends here. Only a new default goes on to
  // performChanges.
  if (stored) return endOperationWithResultObject(result);
  // The default is stored as it is handed out; one that could not be
  // stored is not handed out.
  controller.performChanges([&] { controller.upsertAuxiliaryInfoForCourseIdentifier(info, identifier); },
                            mxk_endingCompletion(sharedAs<MXKFetchCourseAuxiliaryInfoOperation>(), result));
}

// Only the course identifier is required. Either setting may be missing, which runWithRequest
// takes as a wish to leave it unchanged.
bool MXKUpdateCourseAuxiliaryInfoOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                            PFErrorRef* error) {
  auto update = mxk_validatedRequest<MXKUpdateCourseAuxiliaryInfoRequest>(request, error);
  return update && mxk_requireField(update->courseIdentifier() != nullptr, "request.courseIdentifier", error);
}

void MXKUpdateCourseAuxiliaryInfoOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto update = std::static_pointer_cast<MXKUpdateCourseAuxiliaryInfoRequest>(request);
  auto& controller = mxk_daemonCourseCatalogController();
  const auto& identifier = update->courseIdentifier();
  auto stored = controller.auxiliaryInfoForCourseWithIdentifier(*identifier);
  // The course is looked up only when it has no stored info; with neither, the update fails
  // instead of creating info for an unknown course.
  if (!stored && !controller.courseWithIdentifier(*identifier))
    return endOperationWithError(mxk_courseNotFoundError(*identifier));
  // Edits go to a copy, so the object the controller handed out is not altered outside
  // performChanges. A course without stored info starts from the defaults.
  auto info = stored ? stored->copy() : std::make_shared<MXKCourseAuxiliaryInfo>();
  // A null mode means no change, not a reset: a request carrying only a zoom state keeps a stored
  // mode of 1. The zoom state below follows the same rule, so a request cannot clear either
  // setting.
  if (!update->classMemberDisplayMode().isNull()) info->setClassMemberDisplayMode(update->classMemberDisplayMode());
  if (update->classMemberCollectionViewZoomState())
    info->setClassMemberCollectionViewZoomState(update->classMemberCollectionViewZoomState());
  // The block captures local variables by reference, so it counts on being run before this method
  // returns. The completion gets no result object here, unlike the one in the fetch.
  controller.performChanges([&] { controller.upsertAuxiliaryInfoForCourseIdentifier(info, identifier); },
                            mxk_endingCompletion(sharedAs<MXKUpdateCourseAuxiliaryInfoOperation>()));
}
