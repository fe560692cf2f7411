/*
 * Drives a cycle of fetch, connect and interruption for one task client. resume() starts a fetch
 * with no delay; its completion on the main queue hands the transport to the client; an
 * interruption of that transport starts the next fetch after the delay. fetchTransportOperation_
 * and currentTransport_ mark the state, a fetch in flight or a transport in use, and callbacks
 * that do not match them are dropped. suspend() clears both, which halts the cycle until the next
 * resume().
 */
#include "MentorixKit/protocol/MXKReconnectWhenInterruptedServiceProxy.h"

#include <utility>

#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKFetchTransportUntilSuccessfulOperation.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/kestrix/KXTOperationQueue.h"

std::shared_ptr<MXKReconnectWhenInterruptedServiceProxy> MXKReconnectWhenInterruptedServiceProxy::proxyWithTransportProviderDelay(
    std::shared_ptr<LSKTransportProviding> transportProvider, double delayBetweenConnectionAttempts) {
  auto proxy =
      std::make_shared<MXKReconnectWhenInterruptedServiceProxy>(std::move(transportProvider), delayBetweenConnectionAttempts);
  // The delegate needs the shared owner, which does not exist yet inside the constructor; a proxy
  // built directly has no delegate set.
  proxy->client_->setDelegate(proxy);
  return proxy;
}

MXKReconnectWhenInterruptedServiceProxy::MXKReconnectWhenInterruptedServiceProxy(
    std::shared_ptr<LSKTransportProviding> transportProvider, double delayBetweenConnectionAttempts)
    : transportProvider_(std::move(transportProvider)),
      delayBetweenConnectionAttempts_(delayBetweenConnectionAttempts),
      client_(std::make_shared<KXTTaskClient>()) {}

MXKReconnectWhenInterruptedServiceProxy::~MXKReconnectWhenInterruptedServiceProxy() {
  // Detached first so that invalidating cannot call back into an object being destroyed.
  client_->setDelegate({});
  client_->invalidate();
  if (fetchTransportOperation_) fetchTransportOperation_->cancel();
}

std::string MXKReconnectWhenInterruptedServiceProxy::description() const {
  return PFFormat("<%@: %p { transportProvider = %@, delayBetweenConnectionAttempts = %.2f }>", className(),
                  static_cast<const void*>(this), dynamic_cast<const PFObject*>(transportProvider_.get()), delayBetweenConnectionAttempts_);
}

std::shared_ptr<KXTRemoteTaskOperation> MXKReconnectWhenInterruptedServiceProxy::operationForRequest(
    const std::shared_ptr<KXTTaskRequest>& request) {
  return client_->prepareTaskOperationForRequest(request);
}

void MXKReconnectWhenInterruptedServiceProxy::resume() {
  PF_ASSERT_MAIN_THREAD();
  // A second resume() during a fetch would otherwise start another beside it and hit the assertion
  // in fetchTransportWithDelayBeforeFirstAttempt().
  if (resumed_) return;
  resumed_ = true;
  fetchTransportWithDelayBeforeFirstAttempt(0);
}

void MXKReconnectWhenInterruptedServiceProxy::suspend() {
  PF_ASSERT_MAIN_THREAD();
  resumed_ = false;
  // Each member is cleared before the cancel or disconnect that concerns it, so that a completion
  // or interruption they cause no longer matches and starts nothing.
  currentTransport_.reset();
  if (auto operation = std::exchange(fetchTransportOperation_, nullptr)) operation->cancel();
  client_->disconnect();
}

void MXKReconnectWhenInterruptedServiceProxy::clientDidInterruptWithError(const std::shared_ptr<KXTTaskClient>& client,
                                                                          const PFErrorRef& error) {
  if (!currentTransport_ || client->transport() != currentTransport_) return;
  mxk_lessonaryGeneral().error("Service with transport provider %{public}@ interrupted: %{public}@",
                               dynamic_cast<const PFObject*>(transportProvider_.get()), PFVerboseDescription(error));
  // Clearing first makes a repeated report for the same transport return above, not start a second
  // fetch.
  currentTransport_.reset();
  fetchTransportWithDelayBeforeFirstAttempt(delayBetweenConnectionAttempts_);
}

void MXKReconnectWhenInterruptedServiceProxy::fetchTransportWithDelayBeforeFirstAttempt(double delay) {
  PF_ASSERT(!fetchTransportOperation_, "Already fetching transport");
  auto fetch = std::make_shared<MXKFetchTransportUntilSuccessfulOperation>(transportProvider_, delay,
                                                                           delayBetweenConnectionAttempts_);
  auto weakSelf = weakAs<MXKReconnectWhenInterruptedServiceProxy>();
  std::weak_ptr<KXTOperation> weakFetch = fetch;
  auto completion = std::make_shared<PFBlockOperation>([weakSelf, weakFetch] {
    auto self = weakSelf.lock();
    auto operation = weakFetch.lock();
    if (self && operation) self->fetchTransportOperationDidFinish(operation);
  });
  // The dependency must be set before queueing, or the completion could run before the fetch has
  // ended.
  completion->addDependency(fetch);
  fetchTransportOperation_ = fetch;
  PFOperationQueue::mainQueue()->addOperation(completion);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(fetch);
}

void MXKReconnectWhenInterruptedServiceProxy::fetchTransportOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  // After a quick suspend() and resume(), the cancelled fetch may report while its successor runs;
  // it is dropped here, before the assertion on its error.
  if (operation != fetchTransportOperation_) return;
  fetchTransportOperation_.reset();
  PF_ASSERT(!operation->error(),
            "The fetch transport should not fail. It should keep trying to fetch until it succeeds. Error: %@",
            operation->error());
  // Stored before connecting, so that an interruption during the connect is already recognised.
  currentTransport_ = std::dynamic_pointer_cast<KXTTransport>(operation->resultObject());
  if (currentTransport_) client_->connectWithTransport(currentTransport_);
}
