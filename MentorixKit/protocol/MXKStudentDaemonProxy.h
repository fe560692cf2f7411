#pragma once
// The process's connection to the student daemon. MXKReconnectingConnection
// ("Connecting", "Connected", "Not Connected") keeps the task client
// connected: 1.0 s after a loss, and also after a failed transport fetch, it
// tries again. The daemon's task notifications are re-posted in the process
// with the proxy as object. Main thread.

#include <memory>

#include "MentorixKit/protocol/MXKReconnectingConnection.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskClientDelegate.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"
#include "platform/lessonarykit/transport/LSKTransportProviding.h"

class MXKStudentDaemonProxy : public PFObject, public KXTTaskClientDelegate, public LSKRequestPerformingProtocol {
 public:
  // The one proxy of the process, made (and connecting) on first use. Asking
  // for it inside the teacher daemon is fatal: the student daemon's transport
  // provider would wait on the teacher daemon in turn.
  static std::shared_ptr<MXKStudentDaemonProxy> sharedProxy();

  // A proxy of its own over `transportProvider` (the platform's student-daemon
  // provider when empty), connecting at once.
  static std::shared_ptr<MXKStudentDaemonProxy> proxyWithTransportProvider(
      std::shared_ptr<LSKTransportProviding> transportProvider = nullptr);

  explicit MXKStudentDaemonProxy(std::shared_ptr<LSKTransportProviding> transportProvider);
  ~MXKStudentDaemonProxy() override;

  std::string currentStateName() const { return connection_ ? connection_->currentStateName() : std::string(); }
  const std::shared_ptr<KXTTaskClient>& taskClient() const { return taskClient_; }

  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override;

  void clientDidConnect(const std::shared_ptr<KXTTaskClient>& client) override;
  void clientDidDisconnect(const std::shared_ptr<KXTTaskClient>& client) override;
  void clientDidInvalidate(const std::shared_ptr<KXTTaskClient>& client) override;
  void clientDidInterruptWithError(const std::shared_ptr<KXTTaskClient>& client, const PFErrorRef& error) override;
  void clientDidReceiveNotificationWithNameUserInfo(const std::shared_ptr<KXTTaskClient>& client, const std::string& name,
                                                    const PFValue::Dictionary& userInfo) override;

 private:
  void start();

  std::shared_ptr<LSKTransportProviding> transportProvider_;
  std::shared_ptr<KXTTaskClient> taskClient_;
  std::shared_ptr<MXKReconnectingConnection> connection_;
};
