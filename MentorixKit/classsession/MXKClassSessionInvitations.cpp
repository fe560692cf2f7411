/*
 * Counts the browsers for nearby students and holds at most one invitation session. The host hears
 * only of the count leaving or reaching zero, and of the beacon going on or off.
 */
#include "MentorixKit/classsession/MXKClassSessionInvitations.h"

#include <utility>

#include "MentorixKit/classsession/MXKCourseInvitationSessionDelegate.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/PFAssert.h"

void MXKClassSessionInvitations::startBrowsingForNearbyStudents() {
  PF_ASSERT_MAIN_THREAD();
  // The host is told before the count rises, so during this call isBrowsingForNearbyStudents()
  // still answers false.
  if (nearbyBrowseReferenceCount_ == 0) host_.classSessionInvitationsNearbyBrowsingDidChange(true);
  ++nearbyBrowseReferenceCount_;
}

bool MXKClassSessionInvitations::stopBrowsingForNearbyStudents(PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  if (nearbyBrowseReferenceCount_ == 0) return PFSetError(error, MXKError(MXKErrorCodeNotBrowsing));
  // With two browsers, the first stop leaves 1 and returns here; the second reaches 0 and tells
  // the host.
  if (--nearbyBrowseReferenceCount_ > 0) return true;
  host_.classSessionInvitationsNearbyBrowsingDidChange(false);
  return true;
}

bool MXKClassSessionInvitations::startInvitationSession(std::shared_ptr<MXKCourseInvitationSessionDelegate> delegate,
                                                        PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(delegate);
  // Checked before the beacon is touched, so a refused start changes nothing.
  if (invitationSession_) return PFSetError(error, MXKError(MXKErrorCodeAlreadyInInvitationMode));
  host_.classSessionInvitationsSetBroadcastsInvitationBeacon(true);
  invitationSession_ = std::move(delegate);
  return true;
}

void MXKClassSessionInvitations::stopInvitationSession() {
  PF_ASSERT_MAIN_THREAD();
  host_.classSessionInvitationsSetBroadcastsInvitationBeacon(false);
  // The slot is emptied before the delegate is told, so a delegate that calls back in finds no
  // session and cannot be ended twice.
  if (auto invitation = std::exchange(invitationSession_, nullptr)) invitation->invitationSessionDidEnd();
}

void MXKClassSessionInvitations::reset() {
  nearbyBrowseReferenceCount_ = 0;
  if (auto invitation = std::exchange(invitationSession_, nullptr)) invitation->invitationSessionDidEnd();
}
