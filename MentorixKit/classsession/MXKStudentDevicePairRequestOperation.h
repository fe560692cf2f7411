#pragma once
// The daemon's step on the road of every teacher action on one student: the
// wrapped request goes to the pair's device through the operation the hub
// hands out (one that fails with error 4 "The student device pair is
// offline." when the pair is in no list or its device is not online, and
// sends nothing). The device's progress, notifications, result and error
// come back unchanged. Cancelling cancels the device's operation; the
// handler then ends with what that operation ends with.

#include <memory>
#include <string>

#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskOperationNotificationDelegate.h"

class MXKStudentDevicePairRequestOperation : public MXKMentorixTaskOperation,
                                             public KXTTaskOperationNotificationDelegate {
 public:
  explicit MXKStudentDevicePairRequestOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKMentorixTaskOperation(std::move(request)) {}
  // An MXKStudentDevicePairRequest with its pair and its wrapped request.
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

  const KXTRemoteTaskOperationRef& remoteTaskOperation() const { return remoteTaskOperation_; }

  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>& operation,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override;

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void didCancel() override;

 private:
  void cancelRemoteOperation();
  void remoteTaskDidProgress(const std::shared_ptr<KXTOperation>& operation);
  void remoteTaskDidSucceed(const std::shared_ptr<KXTOperation>& operation);
  void remoteTaskDidFail(const std::shared_ptr<KXTOperation>& operation);

  KXTRemoteTaskOperationRef remoteTaskOperation_;
};
