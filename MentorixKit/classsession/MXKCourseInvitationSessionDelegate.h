#pragma once
// The running PIN invitation session as the hub sees it: what it reports of
// itself, and the devices the hub hands it (a transport that came through
// the invitation beacon, or the client of a device already connected that
// does not know this teacher). Main thread.

#include <memory>
#include <string>

#include "MentorixKit/protocol/MXKInvitationSessionState.h"
#include "platform/kestrix/KXTTransport.h"

class KXTTaskClient;
class MXKStudent;

class MXKCourseInvitationSessionDelegate {
 public:
  virtual ~MXKCourseInvitationSessionDelegate() = default;
  virtual MXKInvitationSessionStateRef currentState() = 0;
  // The student of the invitee that answered for `studentIdentifier`, or none.
  virtual std::shared_ptr<MXKStudent> inviteeStudentWithIdentifier(const std::string& studentIdentifier) const {
    (void)studentIdentifier;
    return nullptr;
  }
  virtual void invitationSessionDidAddNewInvitationTransport(const KXTTransportRef& transport) = 0;
  virtual void invitationSessionDidAddNewInvitationClient(const std::shared_ptr<KXTTaskClient>& client) = 0;
  virtual void invitationSessionDidEnd() = 0;
};
