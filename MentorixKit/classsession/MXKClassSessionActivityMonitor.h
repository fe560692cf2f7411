#pragma once
// The class session's activity, idle state and process exit. Main thread.
//
// It counts who needs the daemon (apps through their assertions, the hub's
// own work through internal ones), follows the screen-blanked notification
// and the "ApplicationIdleTimeout" to decide the idle state, and, when
// configured (the desktop daemon), ends the process: 300 s after launch
// without an app, and after the last keep-alive once no app needs it.
// A running class needs the daemon too: neither exit ends it while a class
// runs, and when the class ends with no app holding an assertion, the
// daemon ends 300 s later unless an app or a new class comes.
//
// It knows the rest of the hub only through MXKClassSessionActivityHost:
// whether a class runs, whether a device is locked (which keeps it awake)
// and the idle changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "MentorixKit/classsession/MXKApplicationActivityAssertionTable.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFScreenBlanking.h"
#include "platform/foundation/PFUUID.h"

class MXKApplicationActivityAssertion;
class MXKKernixNotificationSubscription;

// How the hub learns that it is needed and ends the process when it is not.
struct MXKLessonaryManagerActivityConfiguration {
  // Whether the process ends when no app needs it: the desktop daemon's
  // launch exit, keep-alive exits and time-out revocations.
  bool endsProcessWhenUnneeded = false;
  // Ends the process with the status; empty: at once (MXKEndProcessNow).
  std::function<void(int status)> endProcess;
  // The screen-blanked notify name; empty registers nothing (the screen
  // then counts as blanked).
  std::string screenBlankedNotifyName = PFScreenBlankedNotifyName;
};

// Flushes the standard streams and ends the process with `status` at once.
void MXKEndProcessNow(int status);

// What the activity monitor asks of the hub that owns it.
class MXKClassSessionActivityHost {
 public:
  virtual ~MXKClassSessionActivityHost() = default;
  // Whether a class is running (an active course): the daemon then never ends.
  virtual bool classSessionActivityHasRunningClass() const = 0;
  // Whether a connected device is locked by the teacher: the daemon then
  // never idles.
  virtual bool classSessionActivityHasLockedDevices() const = 0;
  // The idle state changed (the beacon says so; idle drops the local-network
  // connections).
  virtual void classSessionActivityIdleDidChange(bool idle) = 0;
};

class MXKClassSessionActivityMonitor : public std::enable_shared_from_this<MXKClassSessionActivityMonitor> {
 public:
  // Seconds after launch at which the desktop daemon ends when no app took
  // an activity assertion.
  static constexpr double kLaunchExitTimeOut = 300.0;

  // The host owns the monitor and outlives it.
  MXKClassSessionActivityMonitor(MXKLessonaryManagerActivityConfiguration configuration,
                                 MXKClassSessionActivityHost& host);
  ~MXKClassSessionActivityMonitor();
  MXKClassSessionActivityMonitor(const MXKClassSessionActivityMonitor&) = delete;
  MXKClassSessionActivityMonitor& operator=(const MXKClassSessionActivityMonitor&) = delete;

  // Arms the launch exit and the revocation subscription (when the process
  // ends when unneeded) and reads the screen. Once, after construction.
  void start();
  // Cancels every timer and subscription; nothing fires afterwards.
  void stop();

  [[nodiscard]] bool canAcquireApplicationActivityAssertion(const MXKApplicationActivityAssertion& assertion,
                                                            PFErrorRef* error) const;
  [[nodiscard]] bool acquireApplicationActivityAssertion(MXKApplicationActivityAssertionRef assertion,
                                                         PFErrorRef* error);
  [[nodiscard]] bool releaseApplicationActivityAssertionWithIdentifier(const PFUUID& identifier, PFErrorRef* error);
  void revokeTimeOutsForPID(std::int32_t pid);
  void acquireInternalActivityAssertion();
  [[nodiscard]] bool releaseInternalActivityAssertion(PFErrorRef* error);

  std::int64_t activityAssertionCount() const { return activityAssertionCount_; }
  std::int64_t internalActivityAssertionCount() const { return internalActivityAssertionCount_; }
  const MXKApplicationActivityAssertionTable& activityAssertionTable() const { return assertionTable_; }
  bool adminApplicationIsActive() const { return activityAssertionCount_ > 0; }
  bool isIdle() const { return idle_; }
  bool isScreenBlanked() const { return screenState_ == 0; }

  // Shared links received while no app was active; reset when one becomes active.
  std::int64_t countOfReceivedSharedLinksInBackground() const { return countOfReceivedSharedLinksInBackground_; }
  void noteReceivedSharedLinks(std::int64_t count);

  // Something that keeps the daemon awake changed (a device's lock state).
  void updateIdleState();

  // The running class ended: with no app assertion held and no keep-alive
  // pending, the daemon ends after kLaunchExitTimeOut unless an app or a
  // new class comes first.
  void classSessionDidEnd();

 private:
  void endProcess();
  // Ends the process with `reason` logged, unless a class runs.
  void endProcessUnlessAClassRuns(const std::string& reason);
  void armUnneededExit(const char* reason);
  void startShutdownTimeBombForAssertionWithIdentifier(const PFUUID& identifier);
  void shutdownTimeBombDidFire(std::int64_t seconds);
  void updateScreenState();
  void updateIdleTimer();
  void applicationDidIdleTimeout();
  void setIdle(bool idle);

  MXKLessonaryManagerActivityConfiguration configuration_;
  MXKClassSessionActivityHost& host_;
  std::int64_t activityAssertionCount_ = 0;
  std::int64_t internalActivityAssertionCount_ = 0;
  MXKApplicationActivityAssertionTable assertionTable_;
  std::shared_ptr<MXKKernixNotificationSubscription> assertionTimeOutRevocationSubscription_;
  // The launch exit, or the one a class's end armed.
  PFCancelableRef coldLaunchTimeBomb_;
  bool stopped_ = false;
  // Pending keep-alive exits; only the last one to run may end the process.
  std::int64_t activeTimeBombCount_ = 0;
  int deviceScreenStateNotificationToken_ = -1;
  // 1 while the screen is not blanked; 0 while it is, or was never read.
  int screenState_ = 0;
  bool screenHasBeenOffForTwoMinutes_ = false;
  PFCancelableRef idleTimer_;
  bool idle_ = false;
  std::int64_t countOfReceivedSharedLinksInBackground_ = 0;
};
