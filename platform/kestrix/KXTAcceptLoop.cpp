/*
 * Provides the transport's logger and decides how long an accept loop pauses after a failure,
 * while limiting how often failures are logged.
 */
#include "platform/kestrix/detail/KXTAcceptLoop.h"

#include <algorithm>
#include <cerrno>

namespace kxt_detail {

const PFLogger& transportLogger() {
  static const PFLogger log("com.lessonary.kestrix", "Transport");
  return log;
}

double AcceptPacing::delayAfterFailure(int code, const std::string& message) {
  const bool exhausted = code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM;
  // When descriptors or memory run out, the pending connection stays queued and an immediate retry
  // would fail again. The pause therefore doubles from kFirstDelay up to kLongestDelay; any other
  // failure resets it to 0.
  delay_ = exhausted ? std::clamp(delay_ * 2, kFirstDelay, kLongestDelay) : 0;
  const double now = PFRunLoop::main().now();
  if (now - lastLog_ < kLogInterval) {
    ++unlogged_;
  } else {
    if (unlogged_ > 0)
      transportLogger().error("Accepting on %{public}@ failed: %{public}@ (and %ld more failures)", what_, message,
                              unlogged_);
    else
      transportLogger().error("Accepting on %{public}@ failed: %{public}@", what_, message);
    lastLog_ = now;
    unlogged_ = 0;
  }
  return delay_;
}

}  // namespace kxt_detail
