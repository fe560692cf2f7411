#pragma once
// What an invitation connection tells the invitation session, on the main
// thread.

#include <memory>

#include "MentorixKit/classsession/MXKCourseInvitationResponse.h"
#include "platform/foundation/PFError.h"

class MXKInvitationConnectionManager;

class MXKInvitationConnectionManagerDelegate {
 public:
  virtual ~MXKInvitationConnectionManagerDelegate() = default;
  // YES takes the answer (the session then checks the PIN and tells the
  // device the outcome); NO drops it.
  virtual bool invitationConnectionManagerValidateInvitationResponse(
      const std::shared_ptr<MXKInvitationConnectionManager>& manager, const MXKCourseInvitationResponseRef& response) = 0;
  virtual void invitationConnectionManagerDidSuccessfullyEnroll(
      const std::shared_ptr<MXKInvitationConnectionManager>& manager) = 0;
  virtual void invitationConnectionManagerDidInterruptWithError(
      const std::shared_ptr<MXKInvitationConnectionManager>& manager, const PFErrorRef& error) = 0;
  virtual void invitationConnectionManagerDidInvalidate(const std::shared_ptr<MXKInvitationConnectionManager>& manager) = 0;
  virtual void invitationConnectionManagerDidVerifyDeviceIsOnline(
      const std::shared_ptr<MXKInvitationConnectionManager>& manager) = 0;
};
