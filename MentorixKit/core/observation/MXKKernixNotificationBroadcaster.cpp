/*
 * Wraps the notify calls for one name, turning each failing status into a log entry. Both
 * broadcast variants go through post(), and only the waiting one looks at its result. Setting the
 * state is a separate path that borrows a token for the length of the call, so nothing stays
 * registered between calls.
 */
#include "MentorixKit/core/observation/MXKKernixNotificationBroadcaster.h"

#include <chrono>
#include <thread>

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFNotify.h"

MXKKernixNotificationBroadcaster::MXKKernixNotificationBroadcaster(std::string notificationName)
    : notificationName_(std::move(notificationName)) {}

bool MXKKernixNotificationBroadcaster::post() {
  const PFNotify::Status status = PFNotify::post(notificationName_);
  if (status != PFNotify::StatusOK) {
    mxk_lessonaryGeneral().error("Failed to post Kernix notification %{public}@ with status %d", notificationName_,
                                 status);
    return false;
  }
  return true;
}

void MXKKernixNotificationBroadcaster::broadcast() { (void)post(); }

void MXKKernixNotificationBroadcaster::broadcastAndWaitForDispatch() {
  // After a failed post there is nothing for receivers to handle, so the caller isn't blocked.
  if (post()) waitForDispatch();
}

// Sleeps for a fixed 100000 microseconds and gets no acknowledgement, so returning doesn't prove
// that a receiver has run. Being virtual, the wait can be replaced by a subclass.
void MXKKernixNotificationBroadcaster::waitForDispatch() { std::this_thread::sleep_for(std::chrono::microseconds(100000)); }

void MXKKernixNotificationBroadcaster::setState(std::uint64_t state) {
  int token = -1;
  // State is set through a token, not by name, so a check registration is made just to obtain one.
  PFNotify::Status status = PFNotify::registerCheck(notificationName_, &token);
  if (status != PFNotify::StatusOK) {
    mxk_lessonaryGeneral().error("Failed to obtain notification token for %{public}@ with status %d", notificationName_,
                                 status);
    return;
  }
  status = PFNotify::setState(token, state);
  if (status != PFNotify::StatusOK)
    mxk_lessonaryGeneral().error("Failed to set notification token state for %{public}@ with status %d",
                                 notificationName_, status);
  // Runs even when setting the state failed; returning early there would leak the token.
  status = PFNotify::cancel(token);
  if (status != PFNotify::StatusOK)
    mxk_lessonaryGeneral().error("Failed to cancel notification token for %{public}@ with status %d", notificationName_,
                                 status);
}
