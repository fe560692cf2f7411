#pragma once
// Resumes a suspendable service proxy while operations made through it run,
// and suspends it once none has run for the inactivity timeout. Only
// operations that start count; one that ends without having started (a
// cancelled one, say) leaves the count alone. Main thread.

#include <cstdint>
#include <memory>

#include "MentorixKit/protocol/MXKSuspendableServiceProxy.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"

class MXKDisconnectAfterInactivityServiceProxy : public PFObject, public LSKRequestPerformingProtocol {
 public:
  MXKDisconnectAfterInactivityServiceProxy(std::shared_ptr<MXKSuspendableServiceProxy> suspendableServiceProxy,
                                           double inactivityTimeout);
  ~MXKDisconnectAfterInactivityServiceProxy() override;

  std::string description() const override;
  std::int64_t operationCount() const { return operationCount_; }
  bool hasInactivityTimer() const { return inactivityTimer_ != nullptr; }  // tests

  // The underlying proxy's operation, watched for its start and end.
  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override;

 private:
  void incrementOperationCount();
  void decrementOperationCount();
  void inactivityTimerDidFire();

  std::shared_ptr<MXKSuspendableServiceProxy> suspendableServiceProxy_;
  double inactivityTimeout_;
  std::int64_t operationCount_ = 0;
  PFCancelableRef inactivityTimer_;
};
