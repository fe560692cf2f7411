/*
 * Keeps one task client connected to the daemon and turns its events into notifications of this
 * process. Client events arrive at the proxy as delegate and are passed to the reconnecting
 * connection, which calls back to fetch a transport or to announce a change. Each fetch chooses
 * between the daemon in this process and the transport provider. The proxy owns the client, the
 * connection and the suspender, and their callbacks refer to it weakly. Construction alone
 * connects nothing; start has to follow.
 */
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "MentorixKit/protocol/MXKDaemonNotificationSuspender.h"
#include "MentorixKit/protocol/MXKLocalMentorixdTransportProvider.h"
#include "MentorixKit/protocol/MXKPreferences.h"
#include "MentorixKit/protocol/MXKStudentDaemonProxy.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformMentorixdTransportProvider.h"

namespace {
constexpr double kReconnectDelay = 1.0;

// Evaluated for every transport fetch, so a change of the sample-data preference takes effect at
// the next connection attempt, not on a live connection. An explicitly local proxy answers before
// the platform or the preferences are consulted.
bool usesLocalDaemon(bool isLocal) {
  if (isLocal) return true;
  auto platform = MXK::P()->platform();
  if (platform && platform->isTabrixSimulator()) return true;
  return MXK::WB()->service<MXKPreferences>()->useSampleData();
}
}  // namespace

// Starting is a separate step because start needs a shared reference to the proxy, which does not
// exist while the constructor runs. A proxy built directly has no connection and reports an empty
// state name.
std::shared_ptr<MXKMentorixDaemonProxy> MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(
    std::optional<PFURL> lessonaryAppBundleURL, bool isLocal, std::shared_ptr<LSKTransportProviding> provider) {
  auto proxy = std::make_shared<MXKMentorixDaemonProxy>(std::move(lessonaryAppBundleURL), isLocal, std::move(provider));
  proxy->start();
  return proxy;
}

MXKMentorixDaemonProxy::MXKMentorixDaemonProxy(std::optional<PFURL> lessonaryAppBundleURL, bool isLocal,
                                               std::shared_ptr<LSKTransportProviding> daemonTransportProvider)
    : lessonaryAppBundleURL_(std::move(lessonaryAppBundleURL)),
      isLocal_(isLocal),
      daemonTransportProvider_(std::move(daemonTransportProvider)),
      taskClient_(std::make_shared<KXTTaskClient>()) {}

void MXKMentorixDaemonProxy::start() {
  PF_ASSERT_MAIN_THREAD();
  auto self = sharedAs<MXKMentorixDaemonProxy>();
  std::weak_ptr<MXKMentorixDaemonProxy> weakSelf = self;
  // Set before the connection starts, so that no client event is missed. The reference is weak
  // because the proxy owns the client, and a strong one back would keep both alive for good.
  taskClient_->setDelegate(weakSelf);

  suspender_ = MXKDaemonNotificationSuspender::suspenderWithDaemonProxy(self);
  auto& center = PFNotificationCenter::defaultCenter();
  // Limited to this proxy's own suspender as sender, so another proxy's suspension is not
  // announced here. The suspender must therefore exist before the two observers are added.
  suspendObservation_ = center.addObserverForName(MXKSuspenderDidSuspendDaemonNotifications, suspender_, nullptr,
                                                  [weakSelf](const PFNotification&) {
                                                    if (auto proxy = weakSelf.lock())
                                                      PFNotificationCenter::defaultCenter().postNotificationName(
                                                          MXKMentorixDaemonProxyDidSuspendNotificationsNotification, proxy);
                                                  });
  resumeObservation_ = center.addObserverForName(MXKSuspenderDidResumeDaemonNotifications, suspender_, nullptr,
                                                 [weakSelf](const PFNotification&) {
                                                   if (auto proxy = weakSelf.lock())
                                                     PFNotificationCenter::defaultCenter().postNotificationName(
                                                         MXKMentorixDaemonProxyDidResumeNotificationsNotification, proxy);
                                                 });

  // The callbacks capture only the weak reference. The proxy owns the connection that stores them,
  // so a strong capture would form a cycle and the destructor would never run.
  connection_ = std::make_shared<MXKReconnectingConnection>(
      taskClient_,
      MXKReconnectingConnection::Configuration{
          .name = "MXKMentorixDaemonProxy",
          .reconnectDelay = kReconnectDelay,
          .fetchTransport =
              [weakSelf](LSKTransportProviding::Completion completion) {
                // Once the proxy is gone, the completion is dropped without being called.
                if (auto proxy = weakSelf.lock()) proxy->fetchTransportWithCompletion(std::move(completion));
              },
          .transportFetchDidFail =
              [weakSelf](const PFErrorRef& error) {
                if (auto proxy = weakSelf.lock())
                  mxk_lessonaryGeneral().info("%{public}@: Failed to create mentorix transport %{public}@",
                                              proxy->description(), PFVerboseDescription(error));
              },
          .didConnect =
              [weakSelf] {
                if (auto proxy = weakSelf.lock()) proxy->notifyDidConnect();
              },
          .didDisconnect =
              [weakSelf] {
                if (auto proxy = weakSelf.lock()) proxy->notifyDidDisconnect();
              },
      });
  // Comes last because it sets off the first attempt, which relies on the delegate and the
  // callbacks set up above.
  connection_->start(weakSelf);
}

MXKMentorixDaemonProxy::~MXKMentorixDaemonProxy() {
  // The last reference may go on a worker thread (an operation that held the
  // proxy ending there), but the connection and what watches it belong to the
  // main thread: they are closed there, and the transport provider that made
  // the connection goes there too.
  auto close = [client = std::move(taskClient_), connection = std::move(connection_), suspender = std::move(suspender_),
                suspend = std::move(suspendObservation_), resume = std::move(resumeObservation_),
                provider = std::move(daemonTransportProvider_)] {
    // Null when start never ran, since only start makes the suspender.
    if (suspender) suspender->invalidate();
    // The delegate is cleared before the client is invalidated. Otherwise clientDidInvalidate
    // could be called on a proxy under destruction whose connection has already been moved out.
    client->setDelegate({});
    client->invalidate();
  };
  // On the main thread the teardown runs within the destructor. Elsewhere the closure moves to the
  // main run loop and takes the ownership with it, so the proxy's references are released there
  // and not on the worker.
  if (PFIsMainThread())
    close();
  else
    kxt_performBlockOnMainRunLoop(std::move(close));
}

std::shared_ptr<KXTRemoteTaskOperation> MXKMentorixDaemonProxy::operationForRequest(
    const std::shared_ptr<KXTTaskRequest>& request) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(request);
  return taskClient_->prepareTaskOperationForRequest(request);
}

// While the local daemon is in use, a provider given at construction is passed over but kept, and
// serves again once a later fetch is not local.
void MXKMentorixDaemonProxy::fetchTransportWithCompletion(LSKTransportProviding::Completion completion) {
  if (!usesLocalDaemon(isLocal_)) {
    // Made only when a remote transport is first needed, so a proxy that stays local never asks
    // for the shared student proxy. It is then kept for later attempts.
    if (!daemonTransportProvider_)
      daemonTransportProvider_ = std::make_shared<LSKCurrentPlatformMentorixdTransportProvider>(
          MXKStudentDaemonProxy::sharedProxy(), lessonaryAppBundleURL_, MXKMentorixDaemonCurrentPlatformBundleIdentifier());
    return daemonTransportProvider_->fetchTransportWithCompletion(std::move(completion));
  }
  std::make_shared<MXKLocalMentorixdTransportProvider>()->fetchTransportWithCompletion(std::move(completion));
}

// Reached through a callback that holds a locked reference, which is what makes shared_from_this
// valid here.
void MXKMentorixDaemonProxy::notifyDidConnect() {
  PFNotificationCenter::defaultCenter().postNotificationName(MXKMentorixDaemonProxyDidConnectNotification,
                                                             shared_from_this());
}

void MXKMentorixDaemonProxy::notifyDidDisconnect() {
  PFNotificationCenter::defaultCenter().postNotificationName(MXKMentorixDaemonProxyDidDisconnectNotification,
                                                             shared_from_this());
}

// Nothing is posted here. The connection takes the event and reports back through didConnect, so
// observers are told when its state changes and not on the raw client event.
void MXKMentorixDaemonProxy::clientDidConnect(const std::shared_ptr<KXTTaskClient>&) {
  connection_->clientDidConnect();
}

void MXKMentorixDaemonProxy::clientDidDisconnect(const std::shared_ptr<KXTTaskClient>&) {
  connection_->clientDidDisconnect();
}

void MXKMentorixDaemonProxy::clientDidInvalidate(const std::shared_ptr<KXTTaskClient>&) {
  connection_->clientDidInvalidate();
}

void MXKMentorixDaemonProxy::clientDidInterruptWithError(const std::shared_ptr<KXTTaskClient>& client,
                                                         const PFErrorRef& error) {
  mxk_lessonaryGeneral().info("Mentorix daemon client failed with error %{public}@", PFVerboseDescription(error));
  // The error itself goes no further than the log. Disconnecting the client leaves recovery to the
  // connection's handling of a lost link.
  client->disconnect();
}

// The daemon's name and user info pass through unchanged, so observers register for the daemon's
// own notification names. With several proxies in a process, the object tells which connection a
// notification came from.
void MXKMentorixDaemonProxy::clientDidReceiveNotificationWithNameUserInfo(const std::shared_ptr<KXTTaskClient>&,
                                                                          const std::string& name,
                                                                          const PFValue::Dictionary& userInfo) {
  PFNotificationCenter::defaultCenter().postNotificationName(name, shared_from_this(), userInfo);
}
