#pragma once
// Keeps the agenda browser in step with the daemon's agenda library: one
// long-running observe request (MXKObserveAgendaDescriptorsRequest, which
// handles notifications) whose "ObserveAgendaDescriptorsNotification"
// notifications are decoded into deltas for the update handler. When the
// request ends, for any reason, a new one is sent after a pause on the main
// loop's clock: 1 s after a run that delivered a delta, then twice as long
// after each run in a row that delivered none, up to 30 s, so a daemon that
// is gone or ends the request at once is never asked in a busy loop.
// cancel() stops for good. Main thread.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTTaskOperationNotificationDelegate.h"

class KXTRemoteTaskOperation;
class LSKRequestPerformingProtocol;
class MXKAgendaDescriptorsDelta;

inline constexpr const char* MXKObserveAgendaDescriptorsNotificationName = "ObserveAgendaDescriptorsNotification";

class LVMAgendaDescriptorsObserver : public PFObject, public KXTTaskOperationNotificationDelegate {
 public:
  using UpdateHandler = std::function<void(const std::shared_ptr<const MXKAgendaDescriptorsDelta>& delta)>;

  static constexpr double initialRestartDelay = 1.0;
  static constexpr double maximumRestartDelay = 30.0;

  LVMAgendaDescriptorsObserver(std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer,
                               UpdateHandler updateHandler);
  ~LVMAgendaDescriptorsObserver() override;

  // Starts an observe operation unless one runs or the observer is cancelled;
  // a performer that gives no operation leaves it idle.
  void beginObserving();
  void cancel();

  bool isCancelled() const { return isCancelled_; }
  const std::shared_ptr<KXTRemoteTaskOperation>& operation() const { return operation_; }
  // The pause before the next restart.
  double restartDelay() const { return restartDelay_; }

  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>& operation,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override;

 private:
  void operationDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation);

  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  UpdateHandler updateHandler_;
  bool isCancelled_ = false;
  std::shared_ptr<KXTRemoteTaskOperation> operation_;
  double restartDelay_ = initialRestartDelay;
  bool currentRunDeliveredDelta_ = false;
  PFCancelableRef restartTimer_;
};
