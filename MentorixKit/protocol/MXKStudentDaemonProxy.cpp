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
constexpr const char* kStudentProxyConnecting = "Connecting";
constexpr const char* kStudentProxyConnected = "Connected";
constexpr const char* kStudentProxyNotConnected = "Not Connected";
// Fired when no transport came, so the proxy waits and tries again instead
// of staying in "Connecting" with nothing under way.
constexpr const char* kDidFailConnect = "didFailConnectToLearnerd";
constexpr double kStudentProxyReconnectDelay = 1.0;
}  // namespace

std::shared_ptr<MXKStudentDaemonProxy> MXKStudentDaemonProxy::sharedProxy() {
  PF_ASSERT_MAIN_THREAD();
  // Kept for the life of the process and never destroyed, so no static
  // destructor tears its connection down after the run loop has gone.
  static auto* shared = new std::shared_ptr<MXKStudentDaemonProxy>();
  if (!*shared) {
    const auto& identifier = PFBundle::mainBundle()->bundleIdentifier();
    PF_ASSERT(!identifier || *identifier != MXKMentorixDaemonCurrentPlatformBundleIdentifier(),
              "Invoking from mentorixd will create a transaction cycle");
    *shared = proxyWithTransportProvider();
  }
  return *shared;
}

std::shared_ptr<MXKStudentDaemonProxy> MXKStudentDaemonProxy::proxyWithTransportProvider(
    std::shared_ptr<LSKTransportProviding> transportProvider) {
  auto proxy = std::make_shared<MXKStudentDaemonProxy>(std::move(transportProvider));
  proxy->start();
  return proxy;
}

MXKStudentDaemonProxy::MXKStudentDaemonProxy(std::shared_ptr<LSKTransportProviding> transportProvider)
    : transportProvider_(std::move(transportProvider)),
      stateMachine_(std::make_shared<KXTStateMachine>()),
      taskClient_(std::make_shared<KXTTaskClient>()) {
  if (!transportProvider_) transportProvider_ = std::make_shared<LSKCurrentPlatformLearnerdTransportProvider>();
  stateMachine_->setLogLevel(2);
  stateMachine_->setName("MXKStudentDaemonProxy");
}

void MXKStudentDaemonProxy::start() {
  PF_ASSERT_MAIN_THREAD();
  auto weakSelf = weakAs<MXKStudentDaemonProxy>();
  stateMachine_->setTarget(weakSelf);
  taskClient_->setDelegate(weakSelf);

  auto withSelf = [weakSelf](void (MXKStudentDaemonProxy::*action)()) {
    return [weakSelf, action](const PFValue&) {
      if (auto proxy = weakSelf.lock()) (proxy.get()->*action)();
    };
  };
  auto& connecting = stateMachine_->addStateWithName(kStudentProxyConnecting);
  connecting.setEnterAction(withSelf(&MXKStudentDaemonProxy::connectToLearnerd));
  auto& connected = stateMachine_->addStateWithName(kStudentProxyConnected);
  auto& notConnected = stateMachine_->addStateWithName(kStudentProxyNotConnected);
  notConnected.setEnterAction(withSelf(&MXKStudentDaemonProxy::prepareForReconnect));

  connecting.addTransitionToStateTriggeringEvent(kStudentProxyConnected, "clientDidConnect:");
  connecting.addTransitionToStateTriggeringEvent(kStudentProxyNotConnected, "clientDidInvalidate:");
  connecting.addTransitionToStateTriggeringEvent(kStudentProxyNotConnected, "clientDidDisconnect:");
  connecting.addTransitionToStateTriggeringEvent(kStudentProxyNotConnected, kDidFailConnect);
  connected.addTransitionToStateTriggeringEvent(kStudentProxyNotConnected, "clientDidInvalidate:");
  connected.addTransitionToStateTriggeringEvent(kStudentProxyNotConnected, "clientDidDisconnect:");
  notConnected.addTransitionToStateTriggeringEvent(kStudentProxyConnecting, "reconnect");

  stateMachine_->start();
}

MXKStudentDaemonProxy::~MXKStudentDaemonProxy() {
  taskClient_->setDelegate({});
  taskClient_->invalidate();
}

std::shared_ptr<KXTRemoteTaskOperation> MXKStudentDaemonProxy::operationForRequest(
    const std::shared_ptr<KXTTaskRequest>& request) {
  return taskClient_->prepareTaskOperationForRequest(request);
}

void MXKStudentDaemonProxy::connectToLearnerd() {
  auto weakSelf = weakAs<MXKStudentDaemonProxy>();
  transportProvider_->fetchTransportWithCompletion([weakSelf](KXTTransportRef transport, PFErrorRef error) {
    auto proxy = weakSelf.lock();
    if (!proxy) {
      if (transport) transport->close();
      return;
    }
    if (!transport) {
      mxk_lessonaryGeneral().error("Failed to fetch learnerd transport: %{public}@", PFVerboseDescription(error));
      proxy->stateMachine_->transitionWithTrigger(kDidFailConnect);
      return;
    }
    proxy->taskClient_->connectWithTransport(transport);
  });
}

void MXKStudentDaemonProxy::prepareForReconnect() {
  auto weakSelf = weakAs<MXKStudentDaemonProxy>();
  reconnectTimer_ = PFRunLoop::main().scheduleTimer(kStudentProxyReconnectDelay, [weakSelf] {
    if (auto proxy = weakSelf.lock()) proxy->stateMachine_->transitionWithTrigger("reconnect");
  });
}

void MXKStudentDaemonProxy::clientDidConnect(const std::shared_ptr<KXTTaskClient>&) {
  stateMachine_->transitionWithTrigger("clientDidConnect:");
}

void MXKStudentDaemonProxy::clientDidDisconnect(const std::shared_ptr<KXTTaskClient>&) {
  stateMachine_->transitionWithTrigger("clientDidDisconnect:");
}

void MXKStudentDaemonProxy::clientDidInvalidate(const std::shared_ptr<KXTTaskClient>&) {
  stateMachine_->transitionWithTrigger("clientDidInvalidate:");
}

void MXKStudentDaemonProxy::clientDidInterruptWithError(const std::shared_ptr<KXTTaskClient>& client, const PFErrorRef&) {
  client->disconnect();
}

void MXKStudentDaemonProxy::clientDidReceiveNotificationWithNameUserInfo(const std::shared_ptr<KXTTaskClient>&,
                                                                         const std::string& name,
                                                                         const PFValue::Dictionary& userInfo) {
  PFNotificationCenter::defaultCenter().postNotificationName(name, shared_from_this(), userInfo);
}
