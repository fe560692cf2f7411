/*
 * Passes a process identifier between processes in the 64-bit state of one notify name. The
 * publisher sets the state and then posts; the subscriber gets the state with the notice, checks
 * its range and hands it to the handler as a 32-bit number.
 */
#include "MentorixKit/protocol/MXKApplicationActivityAssertionTimeoutRevocationChannel.h"

#include <limits>

#include "MentorixKit/core/observation/MXKKernixNotificationBroadcaster.h"
#include "MentorixKit/core/observation/MXKKernixNotificationSubscription.h"
#include "MentorixKit/core/setup/MXKLoggers.h"

void MXKApplicationActivityAssertionTimeoutRevocationChannel::publishTimeoutRevocationForPID(std::int32_t pid) const {
  MXKKernixNotificationBroadcaster broadcaster(MXKApplicationActivityAssertionTimeoutRevocationNotificationName);
  // Sign-extended, so that the receiver reads the same 32-bit number back.
  broadcaster.setState(static_cast<std::uint64_t>(static_cast<std::int64_t>(pid)));
  // The state has to be set before this post, because a receiver woken by it reads the state at
  // once.
  broadcaster.broadcastAndWaitForDispatch();
}

std::shared_ptr<MXKKernixNotificationSubscription>
MXKApplicationActivityAssertionTimeoutRevocationChannel::subscribeToTimeoutRevocationsWithHandler(
    std::function<void(std::int32_t pid)> handler) const {
  auto subscription = MXKKernixNotificationSubscription::subscriptionForNotificationNameWithStateHandler(
      MXKApplicationActivityAssertionTimeoutRevocationNotificationName,
      [handler = std::move(handler)](std::uint64_t state) {
        // Any process of this user can set the state: only a value that a
        // 32-bit process identifier gives is one.
        const auto value = static_cast<std::int64_t>(state);
        // A pid of -1 is sent with all 64 bits set and reads back as -1, which passes; a state of
        // 4294967295 is above the 32-bit maximum and is dropped.
        if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
          mxk_lessonaryGeneral().error("Ignoring an activity assertion time-out revocation with state %llu",
                                       static_cast<unsigned long long>(state));
          return;
        }
        // Calling an empty std::function would throw, so a missing handler is skipped.
        if (handler) handler(static_cast<std::int32_t>(value));
      });
  subscription->resume();
  return subscription;
}
