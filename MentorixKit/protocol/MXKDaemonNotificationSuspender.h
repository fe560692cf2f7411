#pragma once
// Keeps the daemon from sending this app notifications while the app is in
// the background: a suppress request runs in the daemon from entering the
// background until coming back. Posts "MXKSuspenderDidSuspendDaemonNotifications"
// once the daemon confirms and "MXKSuspenderDidResumeDaemonNotifications"
// when a confirmed suppression ends. Main thread.

#include <memory>

#include "MentorixKit/core/primitives/MXKApplicationLifecycleObserver.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class MXKApplicationLifecyclePrimitives;

inline constexpr const char* MXKSuspenderDidSuspendDaemonNotifications = "MXKSuspenderDidSuspendDaemonNotifications";
inline constexpr const char* MXKSuspenderDidResumeDaemonNotifications = "MXKSuspenderDidResumeDaemonNotifications";

class MXKDaemonNotificationSuspender : public PFObject, public MXKApplicationLifecycleObserver {
 public:
  // The proxy is held weakly; without lifecycle primitives nothing is ever
  // suppressed.
  static std::shared_ptr<MXKDaemonNotificationSuspender> suspenderWithDaemonProxy(
      const std::shared_ptr<LSKRequestPerformingProtocol>& daemonProxy);
  explicit MXKDaemonNotificationSuspender(const std::shared_ptr<LSKRequestPerformingProtocol>& daemonProxy);
  ~MXKDaemonNotificationSuspender() override;

  const std::shared_ptr<MXKApplicationLifecyclePrimitives>& lifecyclePrimitives() const { return lifecyclePrimitives_; }

  void applicationDidEnterBackground() override;
  void applicationWillEnterForeground() override;

  // Unregisters from the lifecycle primitives and ends any suppression; the
  // owner calls it before letting go.
  void invalidate();

  void suspendNotificationsIfBackgrounded();
  void suspendNotifications();
  void resumeNotifications();

 private:
  bool isTerminating() const;
  void suppressNotificationsOperationDidProgress(const std::shared_ptr<KXTOperation>& operation);
  void suppressNotificationsOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void backgroundTaskDidExpire();
  void endBackgroundTask();

  unsigned long backgroundTaskIdentifier_ = 0;
  std::weak_ptr<LSKRequestPerformingProtocol> daemonProxy_;
  std::shared_ptr<KXTRemoteTaskOperation> suppressOperation_;
  bool reallyStarted_ = false;
  std::shared_ptr<MXKApplicationLifecyclePrimitives> lifecyclePrimitives_;
};
