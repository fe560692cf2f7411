#pragma once
// The class session's invitations: who browses for nearby students (a
// count, so several apps may browse at once) and the slot of the running
// PIN invitation session. Main thread.
//
// It knows the hub only through MXKClassSessionInvitationsHost: the first
// browse and the last stop, and the invitation beacon going on and off.

#include <cstddef>
#include <memory>

#include "platform/foundation/PFError.h"

class MXKCourseInvitationSessionDelegate;

class MXKClassSessionInvitationsHost {
 public:
  virtual ~MXKClassSessionInvitationsHost() = default;
  // The first browse began (true) or the last one stopped (false): the
  // nearby list and the advertised nearby flag follow.
  virtual void classSessionInvitationsNearbyBrowsingDidChange(bool browsing) = 0;
  // The invitation beacon goes on with a session and off at its stop.
  virtual void classSessionInvitationsSetBroadcastsInvitationBeacon(bool broadcasts) = 0;
};

class MXKClassSessionInvitations {
 public:
  // The host owns this object and outlives it.
  explicit MXKClassSessionInvitations(MXKClassSessionInvitationsHost& host) : host_(host) {}

  void startBrowsingForNearbyStudents();
  // Error 5 when nobody browses.
  [[nodiscard]] bool stopBrowsingForNearbyStudents(PFErrorRef* error);
  bool isBrowsingForNearbyStudents() const { return nearbyBrowseReferenceCount_ > 0; }

  // Error 15 while another session runs (which is kept).
  [[nodiscard]] bool startInvitationSession(std::shared_ptr<MXKCourseInvitationSessionDelegate> delegate,
                                            PFErrorRef* error);
  // Ends the running session, if any.
  void stopInvitationSession();
  const std::shared_ptr<MXKCourseInvitationSessionDelegate>& invitationSession() const { return invitationSession_; }

  // A change of the active course: browsing ends without telling the host
  // (the hub drops the nearby list itself) and the session ends.
  void reset();

 private:
  MXKClassSessionInvitationsHost& host_;
  std::size_t nearbyBrowseReferenceCount_ = 0;
  std::shared_ptr<MXKCourseInvitationSessionDelegate> invitationSession_;
};
