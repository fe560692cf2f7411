#pragma once
// The app's batch for one share: its members are the tracking operations,
// one per class member, and it owns the remote operation of the share
// itself. The share is sent first; the trackers start once the daemon has
// said the share started. Cancelling the batch cancels the share first.
//
// A share that ends before it says it started (its class is not in the
// catalog, say) still ends the batch: the trackers are then not sent, they
// end cancelled, trackingErrorForOperation gives each the share's error,
// and the batch ends with that error. The batch never waits for ever.

#include <memory>
#include <vector>

#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskOperationNotificationDelegate.h"

class MXKBatchShareTaskOperation : public KXTBatchRemoteTaskOperation, public KXTTaskOperationNotificationDelegate {
 public:
  MXKBatchShareTaskOperation(std::vector<std::shared_ptr<KXTRemoteTaskOperation>> trackingOperations,
                             std::shared_ptr<KXTRemoteTaskOperation> shareOperation);
  // Makes the batch the share operation's notification delegate; call once
  // it is held by a shared pointer (make() does).
  static std::shared_ptr<MXKBatchShareTaskOperation> make(
      std::vector<std::shared_ptr<KXTRemoteTaskOperation>> trackingOperations,
      std::shared_ptr<KXTRemoteTaskOperation> shareOperation);

  const std::shared_ptr<KXTRemoteTaskOperation>& shareOperation() const { return shareOperation_; }
  // The outcome for a member: its tracker's error, or the share's when the
  // share failed before its trackers could start.
  PFErrorRef trackingErrorForOperation(const KXTRemoteTaskOperation& tracker) const;

  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>& operation,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override;

 protected:
  void main() override;
  void didCancel() override;
  void remoteTaskOperationDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;

 private:
  void startTrackers();
  void shareDidFinish();
  std::shared_ptr<KXTRemoteTaskOperation> shareOperation_;
  bool trackersStarted_ = false;  // main thread
  PFErrorRef shareError_;         // the share ended before it started
  std::size_t finishedTrackers_ = 0;
};
