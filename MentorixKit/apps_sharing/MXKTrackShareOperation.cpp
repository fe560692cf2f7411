/*
 * Attaches a tracking request to the share that is currently running and relays what happens to
 * one student-device pair. After validation, runWithRequest either registers as an observer and
 * stays executing, or ends with a missing-item error. The observer callbacks then forward
 * notifications and end the operation, and both cancelling and finishing go through cleanup to
 * unregister.
 */
#include "MentorixKit/apps_sharing/MXKTrackShareOperation.h"

#include "MentorixKit/apps_sharing/MXKShareOperation.h"
#include "MentorixKit/classsession/MXKClassSessionHandlerSupport.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/lessonarykit/LSKError.h"

bool MXKTrackShareOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  if (!KXTTaskOperation::validateRequest(request, error)) return false;
  // The cast gives null for a missing request and for one of another class, so both are reported
  // as "request".
  auto track = std::dynamic_pointer_cast<MXKTrackShareRequest>(request);
  auto invalid = [&](const char* name) {
    return PFSetError(error, LSKErrorWithCodeAndUserInfo(LSKErrorInvalidParameter,
                                                         {{kLSKInvalidParameterErrorKey, PFValue(name)}}));
  };
  if (!track) return invalid("request");
  if (!track->studentDevicePairIdentifier()) return invalid("shareRequest.studentDevicePairIdentifier");
  if (!track->shareOperationUUID()) return invalid("shareRequest.shareOperationUUID");
  return true;
}

void MXKTrackShareOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto track = std::static_pointer_cast<MXKTrackShareRequest>(request);
  // A manager set beforehand is kept; the daemon's is the fallback.
  if (!manager_) manager_ = mxk_daemonLessonaryManager();
  auto share = std::dynamic_pointer_cast<MXKShareOperation>(manager_->currentShareOperation());
  // The share's UUID is tested for presence first, so an absent value cannot count as a match.
  if (share && share->isExecuting() && share->observingUUID() && share->observingUUID() == track->shareOperationUUID()) {
    // share_ and pair_ are stored before registering because the callbacks filter by pair_.
    share_ = share;
    pair_ = track->studentDevicePairIdentifier();
    share->addClassMemberObserver(sharedAs<MXKTrackShareOperation>());
    observing_ = true;
    return;
  }
  const std::string requested = track->shareOperationUUID() ? track->shareOperationUUID()->UUIDString()
                                                            : std::string("shareRequest.shareOperationUUID.UUIDString");
  mxk_lessonaryOperation().error("%{public}@: UUID %{public}@ does not match request UUID %{public}@.", description(),
                                 share ? share->description() : std::string("(null)"), requested);
  endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorMissingItem, {{kLSKItemNameErrorKey, PFValue(requested)}}));
}

bool MXKTrackShareOperation::isAffectedBy(const MXKStudentDevicePairIdentifierRef& pair) const {
  // Before a share has been matched pair_ is null, so only a call for the whole share applies.
  return !pair || (pair_ && pair->isEqual(*pair_));
}

void MXKTrackShareOperation::studentDevicePairIdentifierDidReceiveNotificationWithUserInfo(
    const MXKStudentDevicePairIdentifierRef& pair, const std::string& name, const PFValue::Dictionary& userInfo) {
  if (isExecuting() && isAffectedBy(pair)) postNotificationWithName(name, userInfo);
}

void MXKTrackShareOperation::studentDevicePairIdentifierDidEndWithError(const MXKStudentDevicePairIdentifierRef& pair,
                                                                       const PFErrorRef& error) {
  // When pair A is followed, an end for B is ignored, while an end for A or for no pair ends the
  // operation.
  if (!isAffectedBy(pair)) return;
  if (error) return endOperationWithError(error);
  endOperationWithResultObject(nullptr);
}

void MXKTrackShareOperation::didCancel() {
  // The block holds the operation strongly so that it outlives the wait for the main run loop.
  kxt_performBlockOnMainRunLoop([self = sharedAs<MXKTrackShareOperation>()] {
    self->cleanup();
    // The operation may have ended before the block runs; the test prevents a second ending.
    if (self->isExecuting()) self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  });
}

void MXKTrackShareOperation::operationWillFinish() {
  kxt_performBlockOnMainRunLoop([self = sharedAs<MXKTrackShareOperation>()] { self->cleanup(); });
}

void MXKTrackShareOperation::cleanup() {
  // Cancelling and finishing can both lead here; the flag makes the second call do nothing.
  if (!observing_) return;
  observing_ = false;
  // If the share is already gone, there is nothing to unregister from.
  if (auto share = share_.lock()) share->removeClassMemberObserver(this);
}
