/*
 * Ties one long-running suppress request to the app's time in the background. Entering the
 * background takes a background task and queues the request; the first completed unit confirms it,
 * posts the suspend notification and releases the task. Coming to the foreground, or the operation
 * finishing by itself, leads to resumeNotifications, which cancels the operation and posts the
 * resume notification if there had been a confirmation. suppressOperation_ is the central state:
 * it is set exactly while a suppression is wanted, and callbacks from any other operation are
 * ignored.
 */
#include "MentorixKit/protocol/MXKDaemonNotificationSuspender.h"

#include <utility>

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKApplicationLifecyclePrimitives.h"
#include "MentorixKit/core/primitives/MXKApplicationPrimitives.h"
#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"

namespace {
// Walks from the installed primitives to the lifecycle ones and gives null if the UI or
// application step is absent, for example in a process without a UI.
std::shared_ptr<MXKApplicationLifecyclePrimitives> installedLifecyclePrimitives() {
  auto UI = MXK::P()->UI();
  auto application = UI ? UI->application() : nullptr;
  return application ? application->lifecycle() : nullptr;
}
}  // namespace

MXKDaemonNotificationSuspender::MXKDaemonNotificationSuspender(
    const std::shared_ptr<LSKRequestPerformingProtocol>& daemonProxy)
    : daemonProxy_(daemonProxy), lifecyclePrimitives_(installedLifecyclePrimitives()) {
  PF_PARAMETER_ASSERT(daemonProxy);
  // The platform's own invalid value marks that no task is held; the header's initial 0 is not
  // used for that comparison.
  if (lifecyclePrimitives_) backgroundTaskIdentifier_ = lifecyclePrimitives_->invalidBackgroundTaskIdentifier();
}

std::shared_ptr<MXKDaemonNotificationSuspender> MXKDaemonNotificationSuspender::suspenderWithDaemonProxy(
    const std::shared_ptr<LSKRequestPerformingProtocol>& daemonProxy) {
  auto suspender = std::make_shared<MXKDaemonNotificationSuspender>(daemonProxy);
  if (suspender->lifecyclePrimitives_) {
    // Done here and not in the constructor, because registering needs a shared pointer to the
    // finished object.
    suspender->lifecyclePrimitives_->addLifecycleObserver(suspender);
    // An app that starts in the background suppresses at once; the block
    // keeps the suspender alive until it has looked.
    PFRunLoop::main().performBlock([suspender] { suspender->suspendNotificationsIfBackgrounded(); });
  }
  return suspender;
}

// Backs up invalidate. Unregistering cannot happen here, since no shared pointer to the object can
// be obtained any more.
MXKDaemonNotificationSuspender::~MXKDaemonNotificationSuspender() {
  if (suppressOperation_) suppressOperation_->cancel();
  endBackgroundTask();
}

void MXKDaemonNotificationSuspender::invalidate() {
  if (lifecyclePrimitives_) lifecyclePrimitives_->removeLifecycleObserver(sharedAs<MXKDaemonNotificationSuspender>());
  // The member is cleared before cancel runs, so a finish event caused by the cancel no longer
  // matches and is ignored.
  if (suppressOperation_) std::exchange(suppressOperation_, nullptr)->cancel();
  endBackgroundTask();
}

// Counts a disconnected scene, or absent lifecycle primitives, as terminating, so an app on its
// way out does not start a suppression.
bool MXKDaemonNotificationSuspender::isTerminating() const {
  return !lifecyclePrimitives_ || !lifecyclePrimitives_->applicationSessionSceneIsConnected();
}

void MXKDaemonNotificationSuspender::suspendNotificationsIfBackgrounded() {
  if (lifecyclePrimitives_ && lifecyclePrimitives_->isApplicationBackgrounded() && !isTerminating())
    suspendNotifications();
}

void MXKDaemonNotificationSuspender::applicationDidEnterBackground() {
  if (!isTerminating()) suspendNotifications();
}

void MXKDaemonNotificationSuspender::applicationWillEnterForeground() { resumeNotifications(); }

void MXKDaemonNotificationSuspender::suspendNotifications() {
  PF_ASSERT_MAIN_THREAD();
  // Makes repeated calls harmless: the start-up check and the background event may both arrive,
  // and only the first starts an operation.
  if (suppressOperation_) return;
  auto proxy = daemonProxy_.lock();
  if (!proxy || !lifecyclePrimitives_) return;
  auto weakSelf = weakAs<MXKDaemonNotificationSuspender>();
  // A task still held is kept. Beginning another would overwrite its identifier, and the first
  // could then no longer be ended.
  if (backgroundTaskIdentifier_ == lifecyclePrimitives_->invalidBackgroundTaskIdentifier()) {
    backgroundTaskIdentifier_ = lifecyclePrimitives_->beginBackgroundTaskWithNameExpirationHandler(description(), [weakSelf] {
      if (auto self = weakSelf.lock()) self->backgroundTaskDidExpire();
    });
  }
  reallyStarted_ = false;
  suppressOperation_ = proxy->operationForRequest(std::make_shared<MXKSuppressDaemonNotificationsRequest>());
  // Both blocks hold the suspender weakly, so an event that arrives after it is gone does nothing.
  suppressOperation_->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weakSelf](const std::shared_ptr<KXTOperation>& operation) {
        if (auto self = weakSelf.lock()) self->suppressNotificationsOperationDidProgress(operation);
      },
      KXTOperationEventProgressed);
  suppressOperation_->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weakSelf](const std::shared_ptr<KXTOperation>& operation) {
        if (auto self = weakSelf.lock()) self->suppressNotificationsOperationDidFinish(operation);
      },
      KXTOperationEventFinished);
  // Queued only after both handlers are attached, so an early progress or finish event is not
  // missed.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(suppressOperation_);
}

void MXKDaemonNotificationSuspender::suppressNotificationsOperationDidProgress(
    const std::shared_ptr<KXTOperation>& operation) {
  // Only the step to exactly one completed unit counts, and only once per operation; an event from
  // an earlier, cancelled operation fails the first test.
  if (operation != suppressOperation_ || reallyStarted_ || operation->completedUnitCount() != 1) return;
  reallyStarted_ = true;
  PFNotificationCenter::defaultCenter().postNotificationName(MXKSuspenderDidSuspendDaemonNotifications,
                                                             shared_from_this());
  // The task was needed only to get the request confirmed, so it is given back at once and not
  // held for the whole background stay.
  endBackgroundTask();
}

void MXKDaemonNotificationSuspender::suppressNotificationsOperationDidFinish(
    const std::shared_ptr<KXTOperation>& operation) {
  // An operation cancelled by resumeNotifications has already been detached and stops here, so a
  // deliberate end is not logged as a failure.
  if (operation != suppressOperation_) return;
  if (operation->error())
    mxk_lessonaryGeneral().error("Suppress daemon notifications operation failed: %{public}@",
                                 PFVerboseDescription(operation->error()));
  resumeNotifications();
}

void MXKDaemonNotificationSuspender::resumeNotifications() {
  PF_ASSERT_MAIN_THREAD();
  if (!suppressOperation_) return;
  endBackgroundTask();
  // Detached before the cancel, for the same reason as in invalidate, and so that an observer of
  // the notification below already finds no suppression running.
  auto operation = std::move(suppressOperation_);
  suppressOperation_.reset();
  operation->cancel();
  // If the app returns before the first unit completes, neither notification is posted; if it
  // returns after, the suspend one is followed by this one.
  if (reallyStarted_)
    PFNotificationCenter::defaultCenter().postNotificationName(MXKSuspenderDidResumeDaemonNotifications,
                                                               shared_from_this());
}

// Gives up only the background time. The suppress operation stays in place and can still be
// confirmed later.
void MXKDaemonNotificationSuspender::backgroundTaskDidExpire() {
  mxk_lessonaryGeneral().error("Background task %{public}@ expired before notification suppression operation started",
                               std::to_string(backgroundTaskIdentifier_));
  endBackgroundTask();
}

void MXKDaemonNotificationSuspender::endBackgroundTask() {
  if (!lifecyclePrimitives_) return;
  if (backgroundTaskIdentifier_ == lifecyclePrimitives_->invalidBackgroundTaskIdentifier()) return;
  lifecyclePrimitives_->endBackgroundTaskWithIdentifier(backgroundTaskIdentifier_);
  // Resetting the identifier makes a second call a no-op, which the several paths that end the
  // task rely on.
  backgroundTaskIdentifier_ = lifecyclePrimitives_->invalidBackgroundTaskIdentifier();
}
