/*
 * Passes the route named in the request to the hub, which shows the class information there, and
 * ends at once with an empty result, or with an error when there is no hub or no active invitation
 * session.
 */
#include "MentorixKit/classsession/MXKBeamcastClassInfoForInvitationSessionOperation.h"

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/classsession/MXKInvitationHandlerEnvironment.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"

bool MXKBeamcastClassInfoForInvitationSessionOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                                     PFErrorRef* error) {
  return mxk_validatedRequest<MXKBeamcastClassInfoForInvitationSessionRequest>(request, error) != nullptr;
}

void MXKBeamcastClassInfoForInvitationSessionOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  // The cast is unchecked and relies on validateRequest having refused a request of any other
  // class.
  auto show = std::static_pointer_cast<MXKBeamcastClassInfoForInvitationSessionRequest>(request);
  auto hub = mxk_invitationHandlerLessonaryManager();
  if (!hub || !hub->invitationSessionIsActive()) return endOperationWithError(MXKError(MXKErrorCodeNoActiveInvitationSession));
  // No routeUID (empty) stops the showing.
  hub->notifyBeamcastClassInfoForInvitationSessionToRouteWithUID(show->routeUID().value_or(""));
  endOperationWithResultObject(nullptr);
}
