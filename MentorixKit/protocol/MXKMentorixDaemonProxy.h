#pragma once
// A process's connection to the teacher daemon. MXKReconnectingConnection
// ("Connecting", "Connected", "Not Connected") keeps the task client
// connected, retrying 1.0 s after every loss or failed attempt. Daemon task
// notifications are re-posted in the process with the proxy as object, and
// the proxy announces its connection and suppression changes with the four
// notifications below. Main thread.

#include <memory>
#include <optional>

#include "MentorixKit/protocol/MXKReconnectingConnection.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskClientDelegate.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"
#include "platform/lessonarykit/transport/LSKTransportProviding.h"

class MXKDaemonNotificationSuspender;

inline constexpr const char* MXKMentorixDaemonProxyDidConnectNotification = "MXKMentorixDaemonProxyDidConnect";
inline constexpr const char* MXKMentorixDaemonProxyDidDisconnectNotification = "MXKMentorixDaemonProxyDidDisconnect";
inline constexpr const char* MXKMentorixDaemonProxyDidSuspendNotificationsNotification =
    "MXKMentorixDaemonProxyDidSuspendNotifications";
inline constexpr const char* MXKMentorixDaemonProxyDidResumeNotificationsNotification =
    "MXKMentorixDaemonProxyDidResumeNotifications";

class MXKMentorixDaemonProxy : public PFObject, public KXTTaskClientDelegate, public LSKRequestPerformingProtocol {
 public:
  // Starts connecting at once. A local proxy reaches the daemon of this
  // process. Otherwise transports come from `daemonTransportProvider`, by
  // default the platform's provider of transports to the daemon for the app
  // bundle (made on the first attempt, with the shared student-daemon proxy).
  static std::shared_ptr<MXKMentorixDaemonProxy> proxyWithLessonaryAppBundleURLIsLocal(
      std::optional<PFURL> lessonaryAppBundleURL, bool isLocal,
      std::shared_ptr<LSKTransportProviding> daemonTransportProvider = nullptr);

  MXKMentorixDaemonProxy(std::optional<PFURL> lessonaryAppBundleURL, bool isLocal,
                         std::shared_ptr<LSKTransportProviding> daemonTransportProvider);
  ~MXKMentorixDaemonProxy() override;

  const std::optional<PFURL>& lessonaryAppBundleURL() const { return lessonaryAppBundleURL_; }
  std::string currentStateName() const { return connection_ ? connection_->currentStateName() : std::string(); }
  const std::shared_ptr<MXKDaemonNotificationSuspender>& notificationSuspender() const { return suspender_; }

  // A remote operation for `request`, not started; in any state. Main thread.
  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override;

  void clientDidConnect(const std::shared_ptr<KXTTaskClient>& client) override;
  void clientDidDisconnect(const std::shared_ptr<KXTTaskClient>& client) override;
  void clientDidInvalidate(const std::shared_ptr<KXTTaskClient>& client) override;
  void clientDidInterruptWithError(const std::shared_ptr<KXTTaskClient>& client, const PFErrorRef& error) override;
  void clientDidReceiveNotificationWithNameUserInfo(const std::shared_ptr<KXTTaskClient>& client, const std::string& name,
                                                    const PFValue::Dictionary& userInfo) override;

 private:
  void start();
  void fetchTransportWithCompletion(LSKTransportProviding::Completion completion);
  void notifyDidConnect();
  void notifyDidDisconnect();

  std::optional<PFURL> lessonaryAppBundleURL_;
  bool isLocal_;
  std::shared_ptr<LSKTransportProviding> daemonTransportProvider_;
  std::shared_ptr<KXTTaskClient> taskClient_;
  std::shared_ptr<MXKReconnectingConnection> connection_;
  std::shared_ptr<MXKDaemonNotificationSuspender> suspender_;
  PFCancelableRef suspendObservation_;
  PFCancelableRef resumeObservation_;
};
