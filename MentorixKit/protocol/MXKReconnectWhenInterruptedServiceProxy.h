#pragma once
// Keeps a task client connected to a service while resumed: fetches a
// transport (retrying until one comes), and after an interruption of the
// current transport fetches a new one after the delay between attempts.
// Interruptions of earlier transports are ignored. Main thread.

#include <memory>

#include "MentorixKit/protocol/MXKSuspendableServiceProxy.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskClientDelegate.h"
#include "platform/lessonarykit/transport/LSKTransportProviding.h"

class MXKReconnectWhenInterruptedServiceProxy : public PFObject,
                                                 public KXTTaskClientDelegate,
                                                 public MXKSuspendableServiceProxy {
 public:
  static std::shared_ptr<MXKReconnectWhenInterruptedServiceProxy> proxyWithTransportProviderDelay(
      std::shared_ptr<LSKTransportProviding> transportProvider, double delayBetweenConnectionAttempts);
  MXKReconnectWhenInterruptedServiceProxy(std::shared_ptr<LSKTransportProviding> transportProvider,
                                          double delayBetweenConnectionAttempts);
  ~MXKReconnectWhenInterruptedServiceProxy() override;

  std::string description() const override;
  const std::shared_ptr<KXTTaskClient>& client() const { return client_; }

  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void resume() override;
  void suspend() override;

  void clientDidInterruptWithError(const std::shared_ptr<KXTTaskClient>& client, const PFErrorRef& error) override;

 private:
  void fetchTransportWithDelayBeforeFirstAttempt(double delay);
  void fetchTransportOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);

  std::shared_ptr<LSKTransportProviding> transportProvider_;
  double delayBetweenConnectionAttempts_;
  std::shared_ptr<KXTTaskClient> client_;
  bool resumed_ = false;
  std::shared_ptr<KXTOperation> fetchTransportOperation_;
  KXTTransportRef currentTransport_;
};
