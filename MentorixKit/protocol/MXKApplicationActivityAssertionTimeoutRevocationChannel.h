#pragma once
// The system-wide notify name through which an app tells the daemon that the
// keep-alive time-outs of its activity assertions no longer apply: the name's
// state carries the app's process identifier.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/PFObject.h"

class MXKKernixNotificationSubscription;

inline constexpr const char* MXKApplicationActivityAssertionTimeoutRevocationNotificationName =
    "com.vorel.lessonary.revoke-activity-assertion-timeout";

class MXKApplicationActivityAssertionTimeoutRevocationChannel : public PFObject {
 public:
  // Sets the state to `pid` and posts the name; after a successful post the
  // caller waits 0.1 s so that the daemon reads this state before another.
  void publishTimeoutRevocationForPID(std::int32_t pid) const;
  // A resumed subscription (kept alive by the caller) whose handler gets
  // each posted process identifier on the main thread. A state that is not a
  // 32-bit process identifier is ignored.
  std::shared_ptr<MXKKernixNotificationSubscription> subscribeToTimeoutRevocationsWithHandler(
      std::function<void(std::int32_t pid)> handler) const;
};
