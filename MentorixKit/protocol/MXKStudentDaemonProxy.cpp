/*
 * Joins a task client, which carries the requests, to a reconnecting connection, which supplies it
 * with transports. The client's events arrive through the delegate methods: connect, disconnect
 * and invalidate go on to the connection, an interruption is turned into a disconnect, and daemon
 * notifications are posted again in the process. Proxies have to come from the factory methods,
 * since the private start() is what sets the delegate and creates the connection.
 */
#include "MentorixKit/protocol/MXKStudentDaemonProxy.h"

#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFBundle.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformLearnerdTransportProvider.h"

namespace {
constexpr double kStudentProxyReconnectDelay = 1.0;
}  // namespace

std::shared_ptr<MXKStudentDaemonProxy> MXKStudentDaemonProxy::sharedProxy() {
  PF_ASSERT_MAIN_THREAD();
  // Kept for the life of the process and never destroyed, so no static
  // destructor tears its connection down after the run loop has gone.
  static auto* shared = new std::shared_ptr<MXKStudentDaemonProxy>();
  // The main-thread assertion above stands in for a lock around this check and the assignment.
  if (!*shared) {
    // A process without a bundle identifier passes; only one equal to the teacher daemon's fails.
    const auto& identifier = PFBundle::mainBundle()->bundleIdentifier();
    PF_ASSERT(!identifier || *identifier != MXKMentorixDaemonCurrentPlatformBundleIdentifier(),
              "Invoking from mentorixd will create a transaction cycle");
    *shared = proxyWithTransportProvider();
  }
  return *shared;
}

std::shared_ptr<MXKStudentDaemonProxy> MXKStudentDaemonProxy::proxyWithTransportProvider(
    std::shared_ptr<LSKTransportProviding> transportProvider) {
  // Two steps, because start() needs a weak pointer to the proxy, and none can be had in the
  // constructor, before a shared_ptr owns the object.
  auto proxy = std::make_shared<MXKStudentDaemonProxy>(std::move(transportProvider));
  proxy->start();
  return proxy;
}

MXKStudentDaemonProxy::MXKStudentDaemonProxy(std::shared_ptr<LSKTransportProviding> transportProvider)
    : transportProvider_(std::move(transportProvider)),
      taskClient_(std::make_shared<KXTTaskClient>()) {
  // Null is the factory's default argument, which is how sharedProxy() comes to use the platform's
  // provider.
  if (!transportProvider_) transportProvider_ = std::make_shared<LSKCurrentPlatformLearnerdTransportProvider>();
}

void MXKStudentDaemonProxy::start() {
  PF_ASSERT_MAIN_THREAD();
  auto weakSelf = weakAs<MXKStudentDaemonProxy>();
  taskClient_->setDelegate(weakSelf);
  connection_ = std::make_shared<MXKReconnectingConnection>(
      taskClient_, MXKReconnectingConnection::Configuration{
                       .name = "MXKStudentDaemonProxy",
                       .reconnectDelay = kStudentProxyReconnectDelay,
                       .fetchTransport =
                           [provider = transportProvider_](LSKTransportProviding::Completion completion) {
                             // Captures the provider and not the proxy, so the connection's
                             // configuration does not keep its own owner alive.
                             provider->fetchTransportWithCompletion(std::move(completion));
                           },
                       .transportFetchDidFail =
                           [](const PFErrorRef& error) {
                             mxk_lessonaryGeneral().error("Failed to fetch learnerd transport: %{public}@",
                                                          PFVerboseDescription(error));
                           },
                       .didConnect = {},
                       .didDisconnect = {},
                   });
  // Starts only after connection_ is assigned and the delegate set: the delegate methods use
  // connection_ without a check, and the first attempt may report through them.
  connection_->start(weakSelf);
}

MXKStudentDaemonProxy::~MXKStudentDaemonProxy() {
  // Cleared before the invalidation, so that the client cannot call back into a proxy that is
  // being destroyed.
  taskClient_->setDelegate({});
  taskClient_->invalidate();
}

std::shared_ptr<KXTRemoteTaskOperation> MXKStudentDaemonProxy::operationForRequest(
    const std::shared_ptr<KXTTaskRequest>& request) {
  // The connection's state is not consulted, so a request can be prepared while the proxy is still
  // connecting.
  return taskClient_->prepareTaskOperationForRequest(request);
}

void MXKStudentDaemonProxy::clientDidConnect(const std::shared_ptr<KXTTaskClient>&) {
  connection_->clientDidConnect();
}

void MXKStudentDaemonProxy::clientDidDisconnect(const std::shared_ptr<KXTTaskClient>&) {
  connection_->clientDidDisconnect();
}

void MXKStudentDaemonProxy::clientDidInvalidate(const std::shared_ptr<KXTTaskClient>&) {
  connection_->clientDidInvalidate();
}

// The state machine has no event for an interruption. Disconnecting the client brings about the
// retry, provided the client then reports it through clientDidDisconnect().
void MXKStudentDaemonProxy::clientDidInterruptWithError(const std::shared_ptr<KXTTaskClient>& client, const PFErrorRef&) {
  client->disconnect();
}

void MXKStudentDaemonProxy::clientDidReceiveNotificationWithNameUserInfo(const std::shared_ptr<KXTTaskClient>&,
                                                                         const std::string& name,
                                                                         const PFValue::Dictionary& userInfo) {
  // Several proxies can exist in one process; the object lets an observer listen to just one of
  // them. Name and user info pass through unchanged.
  PFNotificationCenter::defaultCenter().postNotificationName(name, shared_from_this(), userInfo);
}
