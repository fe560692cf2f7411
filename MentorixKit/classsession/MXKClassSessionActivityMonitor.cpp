/*
 * Decides when the daemon is idle and, where configured, when its process may end. App assertions
 * are counted and also kept in a table with their keep-alive times; each release starts a delayed
 * exit, and the last one to fire ends the process unless an assertion or a running class still
 * needs it. A launch timer covers the case where no app ever comes. Idleness is worked out
 * separately from both assertion counts, the screen state, an idle timer and the host's locked
 * devices, and the host hears of changes only. Counts and timers belong to the main thread.
 */
#include "MentorixKit/classsession/MXKClassSessionActivityMonitor.h"

#include <cmath>
#include <cstdio>

#include <unistd.h>

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/observation/MXKKernixNotificationSubscription.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "MentorixKit/protocol/MXKApplicationActivityAssertion.h"
#include "MentorixKit/protocol/MXKApplicationActivityAssertionTimeoutRevocationChannel.h"
#include "MentorixKit/protocol/MXKPreferences.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/lessonarykit/LSKError.h"

namespace {
double hubApplicationIdleTimeout() {
  // Before setup there is no preferences service to ask, so the registered default is read
  // instead. A missing default becomes 0, which updateIdleTimer takes as no timer at all.
  if (!MXK::isSetUp())
    return MXKPreferences::registeredDefaults()["ApplicationIdleTimeout"].realValue().value_or(0);
  return MXK::WB()->service<MXKPreferences>()->applicationIdleTimeout();
}
}  // namespace

void MXKEndProcessNow(int status) {
  // _exit does not flush the standard streams, so buffered output would be lost without this.
  std::fflush(nullptr);
  // At once, without running the destructors of objects other threads may
  // still use; the connections end with the process.
  ::_exit(status);
}

MXKClassSessionActivityMonitor::MXKClassSessionActivityMonitor(MXKLessonaryManagerActivityConfiguration configuration,
                                                               MXKClassSessionActivityHost& host)
    : configuration_(std::move(configuration)), host_(host) {}

MXKClassSessionActivityMonitor::~MXKClassSessionActivityMonitor() { stop(); }

void MXKClassSessionActivityMonitor::start() {
  if (configuration_.endsProcessWhenUnneeded) {
    armUnneededExit("Exiting because no activity assertions were taken after launch");
    // The subscription is the monitor's and ends with it, so the handler
    // never outlives the monitor.
    assertionTimeOutRevocationSubscription_ =
        MXKApplicationActivityAssertionTimeoutRevocationChannel().subscribeToTimeoutRevocationsWithHandler(
            [this](std::int32_t pid) { revokeTimeOutsForPID(pid); });
  }
  if (!configuration_.screenBlankedNotifyName.empty()) {
    int token = -1;
    const auto status = PFNotify::registerDispatch(
        configuration_.screenBlankedNotifyName, [this](int) { updateScreenState(); }, &token);
    // The token is kept only on success; -1 means no registration, and both stop and
    // updateScreenState test for it.
    if (status == PFNotify::StatusOK)
      deviceScreenStateNotificationToken_ = token;
    else
      mxk_lessonaryGeneral().error("Cannot observe the screen-blanked state (status %lu)", static_cast<unsigned long>(status));
  }
  // A notification tells only of later changes, so the present state is read once here. Without a
  // registration this call returns early and the initial state stays.
  updateScreenState();
}

void MXKClassSessionActivityMonitor::stop() {
  // From here on classSessionDidEnd arms no new exit. The destructor calls stop as well, so it may
  // run twice; resetting the token keeps the registration from being cancelled a second time.
  stopped_ = true;
  if (deviceScreenStateNotificationToken_ != -1) PFNotify::cancel(deviceScreenStateNotificationToken_);
  deviceScreenStateNotificationToken_ = -1;
  if (assertionTimeOutRevocationSubscription_) assertionTimeOutRevocationSubscription_->cancel();
  for (auto* timer : {&coldLaunchTimeBomb_, &idleTimer_})
    if (*timer) (*timer)->cancel();
}

void MXKClassSessionActivityMonitor::armUnneededExit(const char* reason) {
  // Arming again replaces the earlier timer, so there is at most one such exit and its time starts
  // over.
  if (coldLaunchTimeBomb_) coldLaunchTimeBomb_->cancel();
  coldLaunchTimeBomb_ = PFRunLoop::main().scheduleTimer(kLaunchExitTimeOut, [this, reason] {
    // Cleared before the decision, so a timer that is set always means an exit still to come.
    // classSessionDidEnd relies on this: if a running class holds the process now, the end of that
    // class can arm a new exit.
    coldLaunchTimeBomb_.reset();
    endProcessUnlessAClassRuns(reason);
  });
}

void MXKClassSessionActivityMonitor::classSessionDidEnd() {
  PF_ASSERT_MAIN_THREAD();
  // An open assertion or a pending keep-alive brings its own exit check later, through
  // shutdownTimeBombDidFire, so only a daemon with neither needs a new timer.
  if (stopped_ || !configuration_.endsProcessWhenUnneeded || activityAssertionCount_ != 0 || activeTimeBombCount_ != 0)
    return;
  // A launch exit still to come keeps its time.
  if (coldLaunchTimeBomb_) return;
  armUnneededExit("Exiting because no activity assertions were taken after the class ended");
}

void MXKClassSessionActivityMonitor::endProcessUnlessAClassRuns(const std::string& reason) {
  // A class run from the tool holds no assertion; its end arms the exit again.
  if (host_.classSessionActivityHasRunningClass()) {
    mxk_lessonaryGeneral().info("Not ending while a class is running (%{public}@)", reason);
    return;
  }
  mxk_lessonaryGeneral().info("%{public}@", reason);
  endProcess();
}

void MXKClassSessionActivityMonitor::endProcess() {
  if (configuration_.endProcess)
    configuration_.endProcess(0);
  else
    MXKEndProcessNow(0);
}

// --- App assertions ---------------------------------------------------------

bool MXKClassSessionActivityMonitor::canAcquireApplicationActivityAssertion(const MXKApplicationActivityAssertion& assertion,
                                                                 PFErrorRef* error) const {
  // Checks without changing anything, so it can be asked ahead of the acquisition. A reused
  // identifier is refused because the release finds its table entry by identifier alone.
  if (!MXKApplicationActivityAssertionTable::isValidKeepAliveTimeOut(assertion.keepAliveTimeOut()))
    return PFSetError(error, LSKInvalidParameterError("request.keepAliveTimeOut"));
  if (assertionTable_.containsAssertionWithIdentifier(assertion.assertionIdentifier()))
    return PFSetError(error, LSKInvalidParameterError("request.assertionIdentifier"));
  return true;
}

bool MXKClassSessionActivityMonitor::acquireApplicationActivityAssertion(MXKApplicationActivityAssertionRef assertion,
                                                              PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(assertion);
  // The checks must come before the move below, which empties the pointer. A refusal by either
  // step leaves the count and the launch timer untouched.
  if (!canAcquireApplicationActivityAssertion(*assertion, error)) return false;
  if (!assertionTable_.addAssertion(std::move(assertion), error)) return false;
  // An app has come, so the launch exit is dropped; from now on the releases arrange the exit.
  if (coldLaunchTimeBomb_) {
    coldLaunchTimeBomb_->cancel();
    coldLaunchTimeBomb_.reset();
  }
  if (activityAssertionCount_ == 0) mxk_lessonaryGeneral().info("ACQUIRING ACTIVITY ASSERTION");
  ++activityAssertionCount_;
  // Only the step from 0 to 1 changes anything for idleness; further assertions just count. The
  // background link count starts over because an app is present again.
  if (activityAssertionCount_ == 1) {
    updateIdleTimer();
    updateIdleState();
    countOfReceivedSharedLinksInBackground_ = 0;
  }
  return true;
}

bool MXKClassSessionActivityMonitor::releaseApplicationActivityAssertionWithIdentifier(const PFUUID& identifier, PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  // A release reaches the hub from a client's request: one too many is
  // answered, never fatal, and arms nothing.
  if (activityAssertionCount_ <= 0) {
    mxk_lessonaryGeneral().error("Activity assertion reference count should not go non-zero");
    return PFSetError(error, LSKInvalidParameterError("assertionIdentifier"));
  }
  // Runs on every release, not just the last, so each assertion's own keep-alive time is honoured.
  startShutdownTimeBombForAssertionWithIdentifier(identifier);
  --activityAssertionCount_;
  if (activityAssertionCount_ == 0) {
    updateIdleTimer();
    updateIdleState();
    mxk_lessonaryGeneral().info("RELEASING ACTIVITY ASSERTION");
  }
  return true;
}

void MXKClassSessionActivityMonitor::revokeTimeOutsForPID(std::int32_t pid) {
  PF_ASSERT_MAIN_THREAD();
  // Only the keep-alive entry goes. The assertion still counts until it is released, and that
  // release then finds no entry and adds no waiting time.
  assertionTable_.removeAssertionsForPID(pid);
}

void MXKClassSessionActivityMonitor::startShutdownTimeBombForAssertionWithIdentifier(const PFUUID& identifier) {
  // An identifier no longer in the table (revoked) keeps the daemon for no time.
  const auto seconds =
      MXKApplicationActivityAssertionTable::keepAliveSecondsForAssertion(assertionTable_.pluckAssertionWithIdentifier(identifier));
  // The entry has been taken out of the table before this return, so its identifier can be used
  // again even where the process never ends by itself.
  if (!configuration_.endsProcessWhenUnneeded) return;
  ++activeTimeBombCount_;
  // The pending block is not kept anywhere and stop does not cancel it, so it holds the monitor
  // weakly and does nothing once the monitor is gone.
  auto fire = [weakSelf = weak_from_this(), seconds] {
    if (auto self = weakSelf.lock()) self->shutdownTimeBombDidFire(seconds);
  };
  // Even with no time to wait the block is handed to the main queue rather than called here: the
  // release has not yet lowered activityAssertionCount_, so a direct call would still see the
  // assertion and give up.
  if (seconds <= 0)
    PFDispatchMain(std::move(fire));
  else
    PFRunLoop::main().performBlockAfterDelay(static_cast<double>(seconds), std::move(fire));
}

void MXKClassSessionActivityMonitor::shutdownTimeBombDidFire(std::int64_t seconds) {
  // With two releases pending, the first to fire takes the count from 2 to 1 and stops below; the
  // second takes it to 0 and decides.
  --activeTimeBombCount_;
  // Only the last pending exit ends the process, and only while no app needs it.
  if (activeTimeBombCount_ != 0 || activityAssertionCount_ != 0) return;
  endProcessUnlessAClassRuns("Shutting down after keep-alive timeout: " + std::to_string(seconds));
}

// --- Internal assertions ----------------------------------------------------

void MXKClassSessionActivityMonitor::acquireInternalActivityAssertion() {
  PF_ASSERT_MAIN_THREAD();
  // Internal assertions bear on idleness only: they have no table entry, leave the launch exit
  // armed and start no keep-alive when released.
  if (internalActivityAssertionCount_ == 0) mxk_lessonaryGeneral().info("ACQUIRING INTERNAL ACTIVITY ASSERTION");
  ++internalActivityAssertionCount_;
  updateIdleState();
}

bool MXKClassSessionActivityMonitor::releaseInternalActivityAssertion(PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  // An unmatched release is refused before the decrement, so the count cannot fall below zero and
  // cancel out a later acquisition.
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

void MXKClassSessionActivityMonitor::updateScreenState() {
  // The notification handler may run on another thread, so the work moves to the main thread,
  // where the timers and counts live.
  if (!PFIsMainThread()) {
    PFDispatchMain([weakSelf = weak_from_this()] {
      if (auto self = weakSelf.lock()) self->updateScreenState();
    });
    return;
  }
  // Also catches an update that was still queued for the main thread when stop gave up the
  // registration.
  if (deviceScreenStateNotificationToken_ == -1) return;
  bool blanked = false;
  if (const auto status = PFReadScreenBlanked(deviceScreenStateNotificationToken_, &blanked);
      status != PFNotify::StatusOK) {
    // Unknown counts as blanked, as when the screen was never read.
    mxk_lessonaryGeneral().error("Cannot read the screen-blanked state (status %lu)", static_cast<unsigned long>(status));
    blanked = true;
  }
  // 0 stands for blanked and 1 for lit. The off flag is cleared before the two updates below
  // because updateIdleState reads it.
  screenState_ = blanked ? 0 : 1;
  if (!blanked) screenHasBeenOffForTwoMinutes_ = false;
  updateIdleTimer();
  updateIdleState();
}

void MXKClassSessionActivityMonitor::updateIdleTimer() {
  // Each call starts the wait from zero, so a first assertion taken or a last one released while
  // the screen is dark gives the full timeout again.
  if (idleTimer_) {
    idleTimer_->cancel();
    idleTimer_.reset();
  }
  if (screenState_ == 1) return;
  const double timeout = hubApplicationIdleTimeout();
  // Written as a negation so that NaN is turned away along with zero and negative values; infinity
  // is caught by the second test.
  if (!(timeout > 0) || !std::isfinite(timeout)) return;
  idleTimer_ = PFRunLoop::main().scheduleTimer(timeout, [this] { applicationDidIdleTimeout(); });
}

void MXKClassSessionActivityMonitor::applicationDidIdleTimeout() {
  idleTimer_.reset();
  mxk_lessonaryGeneral().error("Idle timer did fire");
  // Set after whatever timeout the preferences give, which need not be two minutes. Only a lit
  // screen clears it again.
  screenHasBeenOffForTwoMinutes_ = true;
  updateIdleState();
}

void MXKClassSessionActivityMonitor::updateIdleState() {
  // Only a screen off for two minutes makes a busy class idle: until then
  // there is nothing to decide, and asking the hub for locked devices scans
  // every device (once per device as a class joins).
  if (!idle_ && !screenHasBeenOffForTwoMinutes_) return;
  // The counts come first so that the costly question to the host is asked only when no assertion
  // has already settled it. When an idle daemon's screen lights up, the off flag is already false,
  // but idle_ gets it past the return above and the screen test ends the idling.
  if (internalActivityAssertionCount_ > 0 || activityAssertionCount_ > 0 || host_.classSessionActivityHasLockedDevices() || screenState_ == 1)
    return setIdle(false);
  if (screenHasBeenOffForTwoMinutes_) setIdle(true);
}

void MXKClassSessionActivityMonitor::setIdle(bool idle) {
  // Repeated results stop here, so the host is told once per change. The new value is stored
  // before the call, so a host that asks back sees it.
  if (idle == idle_) return;
  idle_ = idle;
  mxk_lessonaryGeneral().info(idle ? "Idling" : "Unidling");
  host_.classSessionActivityIdleDidChange(idle);
}

void MXKClassSessionActivityMonitor::noteReceivedSharedLinks(std::int64_t count) {
  // Adds up over several calls while the app is not active, until the first assertion sets it back
  // to 0.
  if (!adminApplicationIsActive()) countOfReceivedSharedLinksInBackground_ += count;
}
