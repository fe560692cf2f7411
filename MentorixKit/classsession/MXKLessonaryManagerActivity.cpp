// The hub's activity assertions, idle state and process exit: who needs the
// daemon (apps, the hub's own work), whether the screen has been blanked for
// long enough to drop the local-network connections, and, on the desktop,
// ending the process once nobody has needed it for long enough.
#include <cmath>
#include <cstdio>

#include <unistd.h>

#include "MentorixKit/classsession/MXKDeviceConnectionManager.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/classsession/MXKLocalNetworkClassSessionAdvertiser.h"
#include "MentorixKit/core/observation/MXKKernixNotificationSubscription.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "MentorixKit/protocol/MXKApplicationActivityAssertion.h"
#include "MentorixKit/protocol/MXKApplicationActivityAssertionTimeoutRevocationChannel.h"
#include "MentorixKit/protocol/MXKPreferences.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/lessonarykit/LSKError.h"

namespace {
// The device's lock state while it is locked by the teacher.
constexpr std::int64_t kHubLockedDeviceLockState = 3;

// Looked up at each arming of the idle timer, so a changed preference applies the next time
// updateIdleTimer runs. Until MXK is set up the registered default is used; one that is missing or
// not a number gives 0, which updateIdleTimer takes as no timer.
double hubApplicationIdleTimeout() {
  if (!MXK::isSetUp())
    return MXKPreferences::registeredDefaults()["ApplicationIdleTimeout"].realValue().value_or(0);
  return MXK::WB()->service<MXKPreferences>()->applicationIdleTimeout();
}
}  // namespace

void MXKEndProcessNow(int status) {
  // _exit skips the flushing of a normal exit, so output still buffered in stdio streams would be
  // lost without this.
  std::fflush(nullptr);
  // At once, without running the destructors of objects other threads may
  // still use; the connections end with the process.
  ::_exit(status);
}

void MXKLessonaryManager::setUpActivityMonitoring() {
  if (activityConfiguration_.endsProcessWhenUnneeded) {
    // Covers a launch after which no app takes an assertion: there would be no release, and so no
    // shutdown bomb, to end the process. The first acquired assertion cancels it.
    coldLaunchTimeBomb_ = PFRunLoop::main().scheduleTimer(kLaunchExitTimeOut, [this] {
      mxk_lessonaryGeneral().info("Exiting because no activity assertions were taken after launch");
      endProcess();
    });
    // The subscription is the hub's and ends with it, so the handler never
    // outlives the hub.
    assertionTimeOutRevocationSubscription_ =
        MXKApplicationActivityAssertionTimeoutRevocationChannel().subscribeToTimeoutRevocationsWithHandler(
            [this](std::int32_t pid) { revokeTimeOutsForPID(pid); });
  }
  if (!activityConfiguration_.screenBlankedNotifyName.empty()) {
    int token = -1;
    const auto status = PFNotify::registerDispatch(
        activityConfiguration_.screenBlankedNotifyName, [this](int) { updateScreenState(); }, &token);
    if (status == PFNotify::StatusOK)
      deviceScreenStateNotificationToken_ = token;
    else
      mxk_lessonaryGeneral().error("Cannot observe the screen-blanked state (status %lu)", static_cast<unsigned long>(status));
  }
  // The first reading does not wait for a notification. It needs the token stored above, and
  // starts the idle timer if the screen is already blanked.
  updateScreenState();
}

void MXKLessonaryManager::tearDownActivityMonitoring() {
  if (deviceScreenStateNotificationToken_ != -1) PFNotify::cancel(deviceScreenStateNotificationToken_);
  // With the token back at -1, an updateScreenState still queued for the main thread returns
  // before it can start a new idle timer.
  deviceScreenStateNotificationToken_ = -1;
  if (assertionTimeOutRevocationSubscription_) assertionTimeOutRevocationSubscription_->cancel();
  // The blocks of both timers hold a plain pointer to the hub, so they must be cancelled before it
  // goes. The shutdown bombs hold a weak reference and may fire after it.
  for (auto* timer : {&coldLaunchTimeBomb_, &idleTimer_})
    if (*timer) (*timer)->cancel();
}

void MXKLessonaryManager::endProcess() {
  if (activityConfiguration_.endProcess)
    activityConfiguration_.endProcess(0);
  else
    MXKEndProcessNow(0);
}

// --- App assertions ---------------------------------------------------------

bool MXKLessonaryManager::canAcquireApplicationActivityAssertion(const MXKApplicationActivityAssertion& assertion,
                                                                 PFErrorRef* error) const {
  if (!MXKApplicationActivityAssertionTable::isValidKeepAliveTimeOut(assertion.keepAliveTimeOut()))
    return PFSetError(error, LSKInvalidParameterError("request.keepAliveTimeOut"));
  // A release finds its assertion by identifier alone, so two entries with the same one could not
  // be told apart.
  if (assertionTable_.containsAssertionWithIdentifier(assertion.assertionIdentifier()))
    return PFSetError(error, LSKInvalidParameterError("request.assertionIdentifier"));
  return true;
}

bool MXKLessonaryManager::acquireApplicationActivityAssertion(MXKApplicationActivityAssertionRef assertion,
                                                              PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(assertion);
  // Both refusals come before any timer or count is touched, so a rejected request leaves the hub
  // as it was.
  if (!canAcquireApplicationActivityAssertion(*assertion, error)) return false;
  if (!assertionTable_.addAssertion(std::move(assertion), error)) return false;
  if (coldLaunchTimeBomb_) {
    coldLaunchTimeBomb_->cancel();
    coldLaunchTimeBomb_.reset();
  }
  if (activityAssertionCount_ == 0) mxk_lessonaryGeneral().info("ACQUIRING ACTIVITY ASSERTION");
  ++activityAssertionCount_;
  // Further apps change nothing about idling; only the step from 0 to 1 does. The count of links
  // received in the background, part of the badge, starts again from zero now that an app is
  // present.
  if (activityAssertionCount_ == 1) {
    updateIdleTimer();
    updateIdleState();
    countOfReceivedSharedLinksInBackground_ = 0;
  }
  return true;
}

bool MXKLessonaryManager::releaseApplicationActivityAssertionWithIdentifier(const PFUUID& identifier, PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  // A release reaches the hub from a client's request: one too many is
  // answered, never fatal, and arms nothing.
  if (activityAssertionCount_ <= 0) {
    mxk_lessonaryGeneral().error("Activity assertion reference count should not go non-zero");
    return PFSetError(error, LSKInvalidParameterError("assertionIdentifier"));
  }
  startShutdownTimeBombForAssertionWithIdentifier(identifier);
  --activityAssertionCount_;
  // The idle interval starts over at the last release. If the timer had already fired while the
  // assertion was held, updateIdleState idles the hub at once.
  if (activityAssertionCount_ == 0) {
    updateIdleTimer();
    updateIdleState();
    mxk_lessonaryGeneral().info("RELEASING ACTIVITY ASSERTION");
  }
  return true;
}

void MXKLessonaryManager::revokeTimeOutsForPID(std::int32_t pid) {
  PF_ASSERT_MAIN_THREAD();
  // Only the table entries go; activityAssertionCount_ stays until the app releases. That release
  // then finds no entry and adds no keep-alive time.
  assertionTable_.removeAssertionsForPID(pid);
}

void MXKLessonaryManager::startShutdownTimeBombForAssertionWithIdentifier(const PFUUID& identifier) {
  // An identifier no longer in the table (revoked) keeps the daemon for no time.
  const auto seconds =
      MXKApplicationActivityAssertionTable::keepAliveSecondsForAssertion(assertionTable_.pluckAssertionWithIdentifier(identifier));
  if (!activityConfiguration_.endsProcessWhenUnneeded) return;
  ++activeTimeBombCount_;
  auto fire = [weakSelf = weakAs<MXKLessonaryManager>(), seconds] {
    if (auto self = weakSelf.lock()) self->shutdownTimeBombDidFire(seconds);
  };
  if (seconds <= 0)
    PFDispatchMain(std::move(fire));
  else
    PFRunLoop::main().performBlockAfterDelay(static_cast<double>(seconds), std::move(fire));
}

void MXKLessonaryManager::shutdownTimeBombDidFire(std::int64_t seconds) {
  // Example: one app releases at 0 s with 30 s of keep-alive, another at 5 s with 10 s. The second
  // bomb fires at 15 s, takes the count from 2 to 1 and returns; the first fires at 30 s, reaches
  // 0 and ends the process, unless an app holds an assertion again by then.
  --activeTimeBombCount_;
  // Only the last pending exit ends the process, and only while no app needs it.
  if (activeTimeBombCount_ != 0 || activityAssertionCount_ != 0) return;
  mxk_lessonaryGeneral().info("Shutting down after keep-alive timeout: %{public}@", std::to_string(seconds));
  endProcess();
}

// --- Internal assertions ----------------------------------------------------

void MXKLessonaryManager::acquireInternalActivityAssertion() {
  PF_ASSERT_MAIN_THREAD();
  if (internalActivityAssertionCount_ == 0) mxk_lessonaryGeneral().info("ACQUIRING INTERNAL ACTIVITY ASSERTION");
  ++internalActivityAssertionCount_;
  // Internal work only holds off idling; it neither restarts the idle timer nor cancels a pending
  // exit.
  updateIdleState();
}

bool MXKLessonaryManager::releaseInternalActivityAssertion(PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  if (internalActivityAssertionCount_ <= 0) {
    mxk_lessonaryGeneral().error("Internal activity assertion reference count should not go non-zero");
    return PFSetError(error, LSKInvalidParameterError("internalActivityAssertion"));
  }
  --internalActivityAssertionCount_;
  if (internalActivityAssertionCount_ == 0) mxk_lessonaryGeneral().info("RELEASING INTERNAL ACTIVITY ASSERTION");
  updateIdleState();
  return true;
}

// --- Screen and idle ----------------------------------------------------------

void MXKLessonaryManager::updateScreenState() {
  // Timers, counts and idle flags belong to the main thread, so a call from elsewhere is repeated
  // there. The weak reference lets the hub go in the meantime.
  if (!PFIsMainThread()) {
    PFDispatchMain([weakSelf = weakAs<MXKLessonaryManager>()] {
      if (auto self = weakSelf.lock()) self->updateScreenState();
    });
    return;
  }
  if (deviceScreenStateNotificationToken_ == -1) return;
  bool blanked = false;
  if (const auto status = PFReadScreenBlanked(deviceScreenStateNotificationToken_, &blanked);
      status != PFNotify::StatusOK) {
    // Unknown counts as blanked, as when the screen was never read.
    mxk_lessonaryGeneral().error("Cannot read the screen-blanked state (status %lu)", static_cast<unsigned long>(status));
    blanked = true;
  }
  screenState_ = blanked ? 0 : 1;
  // Blanking alone does not set this flag, a fired idle timer does. Light clears it, so the next
  // blanking has to last the full interval again.
  if (!blanked) screenHasBeenOffForTwoMinutes_ = false;
  updateIdleTimer();
  updateIdleState();
}

void MXKLessonaryManager::updateIdleTimer() {
  if (idleTimer_) {
    idleTimer_->cancel();
    idleTimer_.reset();
  }
  if (screenState_ == 1) return;
  const double timeout = hubApplicationIdleTimeout();
  // Written as a negation so that NaN is refused along with zero and negative values; infinity is
  // caught by the second test.
  if (!(timeout > 0) || !std::isfinite(timeout)) return;
  idleTimer_ = PFRunLoop::main().scheduleTimer(timeout, [this] { applicationDidIdleTimeout(); });
}

void MXKLessonaryManager::applicationDidIdleTimeout() {
  idleTimer_.reset();
  mxk_lessonaryGeneral().error("Idle timer did fire");
  // The flag stands for the configured timeout having passed, whatever its length, not for two
  // minutes as such.
  screenHasBeenOffForTwoMinutes_ = true;
  updateIdleState();
}

bool MXKLessonaryManager::hasLockedDevices() const {
  for (const auto& manager : connectionManagers_) {
    const auto& device = manager->device();
    if (device && (device->isAppLocked() || device->lockState() == kHubLockedDeviceLockState)) return true;
  }
  return false;
}

void MXKLessonaryManager::updateIdleState() {
  if (internalActivityAssertionCount_ > 0 || activityAssertionCount_ > 0 || hasLockedDevices() || screenState_ == 1)
    return setIdle(false);
  // A blanked screen whose timer has not fired leaves the state alone. Example with a 120 s
  // timeout and blanking at 0 s: if the last app releases at 100 s, the timer restarts and the hub
  // idles at 220 s; if it releases at 130 s, the flag set at 120 s is found and the hub idles at
  // once.
  if (screenHasBeenOffForTwoMinutes_) setIdle(true);
}

void MXKLessonaryManager::setIdle(bool idle) {
  // Only a real change acts, so the many callers of updateIdleState can repeat themselves without
  // disconnecting devices again.
  if (idle == idle_) return;
  idle_ = idle;
  if (idle) {
    mxk_lessonaryGeneral().info("Idling");
    if (advertiser_) advertiser_->setIsIdle(true);
    disconnectNonRemoteConnectionManagers();
  } else {
    mxk_lessonaryGeneral().info("Unidling");
    if (advertiser_) advertiser_->setIsIdle(false);
  }
}

// The loop walks a copy, so a disconnect that changes connectionManagers_ cannot invalidate the
// iteration.
void MXKLessonaryManager::disconnectNonRemoteConnectionManagers() {
  // Relay connections cost the device nothing while the teacher is away;
  // local-network ones keep its radio busy.
  for (const auto& manager : std::vector(connectionManagers_))
    if (manager->transportType() != MXKDeviceTransportTypeRelay) manager->disconnect();
}
