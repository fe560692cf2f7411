#include "MentorixKit/classsession/MXKExternalDisplayClassInfoForInvitationSessionOperation.h"

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/classsession/MXKInvitationHandlerEnvironment.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"

bool MXKExternalDisplayClassInfoForInvitationSessionOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                                     PFErrorRef* error) {
  return mxk_validatedRequest<MXKExternalDisplayClassInfoForInvitationSessionRequest>(request, error) != nullptr;
}

void MXKExternalDisplayClassInfoForInvitationSessionOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto show = std::static_pointer_cast<MXKExternalDisplayClassInfoForInvitationSessionRequest>(request);
  auto hub = mxk_invitationHandlerLessonaryManager();
  if (!hub || !hub->invitationSessionIsActive()) return endOperationWithError(MXKError(MXKErrorCodeNoActiveInvitationSession));
  // No screenIdentifier (empty) stops the showing.
  hub->notifyExternalDisplayClassInfoForInvitationSessionToScreenWithIdentifier(show->screenIdentifier().value_or(""));
  endOperationWithResultObject(nullptr);
}
