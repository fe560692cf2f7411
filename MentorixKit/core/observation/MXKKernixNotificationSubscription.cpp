/*
 * Manages one notify registration through its token, where -1 means not registered. Both factories
 * produce the same kind of object, with a single handler type that takes a state. resume()
 * registers and stores the token, each delivery goes through invokeHandler(), and cancel() drops
 * the handler and gives the token back. Cancelling is final, while a failed registration leaves
 * the object ready for another resume().
 */
#include "MentorixKit/core/observation/MXKKernixNotificationSubscription.h"

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFNotify.h"

std::shared_ptr<MXKKernixNotificationSubscription>
MXKKernixNotificationSubscription::subscriptionForNotificationNameWithHandler(std::string name,
                                                                              std::function<void()> handler) {
  // Adapts the plain handler to StateHandler by ignoring the argument. With includesState false,
  // the state is never fetched for a delivery.
  return std::make_shared<MXKKernixNotificationSubscription>(std::move(name), false,
                                                             [handler = std::move(handler)](std::uint64_t) {
                                                               if (handler) handler();
                                                             });
}

std::shared_ptr<MXKKernixNotificationSubscription>
MXKKernixNotificationSubscription::subscriptionForNotificationNameWithStateHandler(std::string name,
                                                                                   StateHandler handler) {
  return std::make_shared<MXKKernixNotificationSubscription>(std::move(name), true, std::move(handler));
}

MXKKernixNotificationSubscription::MXKKernixNotificationSubscription(std::string notificationName, bool includesState,
                                                                     StateHandler handler)
    : notificationName_(std::move(notificationName)), includesState_(includesState), handler_(std::move(handler)) {}

MXKKernixNotificationSubscription::~MXKKernixNotificationSubscription() { cancel(); }

void MXKKernixNotificationSubscription::resume() {
  PF_ASSERT(!canceled_, "Registration has already been canceled");
  // A second registration would overwrite token_, and the first could then no longer be cancelled.
  if (isResumed()) return;
  // A strong reference in the callback would keep the object alive through its own registration,
  // so its destructor could never cancel it. The object must be owned by a shared_ptr; otherwise
  // the weak pointer is empty and deliveries do nothing.
  std::weak_ptr<PFObject> weak = weak_from_this();
  int token = -1;
  const PFNotify::Status status = PFNotify::registerDispatch(
      notificationName_,
      [weak](int) {
        if (auto self = weak.lock()) static_cast<MXKKernixNotificationSubscription&>(*self).invokeHandler();
      },
      &token);
  if (status != PFNotify::StatusOK) {
    mxk_lessonaryGeneral().error("Failed to register for Kernix notification %{public}@ with status %d",
                                 notificationName_, status);
    return;
  }
  // Stored only after success, so isResumed() stays false when registration fails.
  token_ = token;
}

void MXKKernixNotificationSubscription::invokeHandler() {
  if (!handler_) return;
  // cancel() clears handler_, which would destroy the closure while it is running; the local copy
  // keeps it alive until the call returns.
  StateHandler handler = handler_;  // the handler may cancel us
  handler(includesState_ ? state() : 0);
}

std::uint64_t MXKKernixNotificationSubscription::state() const {
  std::uint64_t value = 0;
  const PFNotify::Status status = PFNotify::getState(token_, &value);
  if (status != PFNotify::StatusOK) {
    mxk_lessonaryGeneral().error("Failed to fetch state for Kernix notification %{public}@ with status %d",
                                 notificationName_, status);
    return 0;
  }
  return value;
}

void MXKKernixNotificationSubscription::cancel() {
  // Set even if resume() was never called, so a subscription cancelled early can't be started
  // later.
  canceled_ = true;
  handler_ = nullptr;
  if (!isResumed()) return;
  const PFNotify::Status status = PFNotify::cancel(token_);
  if (status != PFNotify::StatusOK) {
    mxk_lessonaryGeneral().error("Failed to cancel Kernix notification token for %{public}@ with status %d",
                                 notificationName_, status);
    // The token is kept on failure, so isResumed() stays true and a further cancel() tries again.
    return;
  }
  token_ = -1;
}
