/*
 * Ties the underlying proxy's resume and suspend to a count of running operations.
 * operationForRequest hangs a start and a finish handler on each operation, which raise and lower
 * the count. The rise from 0 cancels a pending inactivity timer and resumes the proxy, the fall to
 * 0 sets the timer, and its firing suspends the proxy. The counting methods assert the main
 * thread, so the operation events have to arrive there.
 */
#include "MentorixKit/protocol/MXKDisconnectAfterInactivityServiceProxy.h"

#include <utility>

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFRunLoop.h"

namespace {
// The proxy as its description says, when it has one.
const PFObject* describable(const std::shared_ptr<MXKSuspendableServiceProxy>& proxy) {
  // Null when there is no proxy or when its class is not also a PFObject.
  return dynamic_cast<const PFObject*>(proxy.get());
}
}  // namespace

MXKDisconnectAfterInactivityServiceProxy::MXKDisconnectAfterInactivityServiceProxy(
    std::shared_ptr<MXKSuspendableServiceProxy> suspendableServiceProxy, double inactivityTimeout)
    : suspendableServiceProxy_(std::move(suspendableServiceProxy)), inactivityTimeout_(inactivityTimeout) {}

MXKDisconnectAfterInactivityServiceProxy::~MXKDisconnectAfterInactivityServiceProxy() {
  if (inactivityTimer_) inactivityTimer_->cancel();
}

std::string MXKDisconnectAfterInactivityServiceProxy::description() const {
  return PFFormat("<%@: %p { suspendableServiceProxy = %@, inactivityTimeout = %.2f }>", className(),
                  static_cast<const void*>(this), describable(suspendableServiceProxy_), inactivityTimeout_);
}

std::shared_ptr<KXTRemoteTaskOperation> MXKDisconnectAfterInactivityServiceProxy::operationForRequest(
    const std::shared_ptr<KXTTaskRequest>& request) {
  auto operation = suspendableServiceProxy_->operationForRequest(request);
  if (!operation) return operation;
  // The handlers hold this object weakly, so an operation that outlives it does not keep it alive,
  // and its later events are ignored.
  auto weakSelf = weakAs<MXKDisconnectAfterInactivityServiceProxy>();
  // Shared by the two handlers: whether this operation's start was counted.
  auto started = std::make_shared<bool>(false);
  operation->addTargetSelectorForOperationEvents(
      nullptr,
      [weakSelf, started](const std::shared_ptr<KXTOperation>&) {
        auto self = weakSelf.lock();
        if (!self) return;
        *started = true;
        self->incrementOperationCount();
      },
      KXTOperationEventStarted);
  operation->addTargetSelectorForOperationEvents(
      nullptr,
      [weakSelf, started](const std::shared_ptr<KXTOperation>&) {
        auto self = weakSelf.lock();
        // The exchange clears the flag as it reads it, so each counted start is taken back at most
        // once and an operation that never started is not taken back at all. Without it such an
        // operation would trip the balance assertion or end another's hold on the proxy.
        if (!self || !std::exchange(*started, false)) return;
        self->decrementOperationCount();
      },
      KXTOperationEventFinished);
  return operation;
}

void MXKDisconnectAfterInactivityServiceProxy::incrementOperationCount() {
  PF_ASSERT_MAIN_THREAD();
  // Only the step from 0 to 1 goes further. When A and B overlap, the count runs 1, 2, 1, 0: A's
  // start resumes the proxy, B's start changes nothing, and the last finish sets the timer.
  if (operationCount_++ != 0) return;
  if (auto timer = std::exchange(inactivityTimer_, nullptr)) {
    mxk_lessonaryGeneral().info("Invalidating inactivity timer");
    timer->cancel();
  }
  mxk_lessonaryGeneral().info("Resuming %{public}@", describable(suspendableServiceProxy_));
  // Also reached when the timer was still pending and the proxy had not been suspended, so resume
  // has to tolerate a proxy that is already running.
  suspendableServiceProxy_->resume();
}

void MXKDisconnectAfterInactivityServiceProxy::decrementOperationCount() {
  PF_ASSERT_MAIN_THREAD();
  PF_ASSERT(operationCount_ >= 1, "Unbalanced number of calls to incrementOperationCount/decrementOperationCount");
  if (--operationCount_ != 0) return;
  mxk_lessonaryGeneral().info("Last operation on %{public}@ finished. Setting inactivity timer for %.2f seconds.",
                              describable(suspendableServiceProxy_), inactivityTimeout_);
  auto weakSelf = weakAs<MXKDisconnectAfterInactivityServiceProxy>();
  inactivityTimer_ = PFRunLoop::main().scheduleTimer(inactivityTimeout_, [weakSelf] {
    if (auto self = weakSelf.lock()) self->inactivityTimerDidFire();
  });
}

void MXKDisconnectAfterInactivityServiceProxy::inactivityTimerDidFire() {
  mxk_lessonaryGeneral().info("Inactivity timer fired");
  // Clearing the member marks that no timer is pending, so the next start goes straight to
  // resuming.
  if (auto timer = std::exchange(inactivityTimer_, nullptr)) timer->cancel();
  mxk_lessonaryGeneral().info("Suspending %{public}@", describable(suspendableServiceProxy_));
  suspendableServiceProxy_->suspend();
}
