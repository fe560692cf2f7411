#pragma once
// A request for one device addressed by its identifier alone: it goes to
// that device's online connection (LessonaryKit error 4 without one). The
// device's progress, result and error come back unchanged; its task
// notifications do not. Cancelling cancels the device's operation.

#include <memory>

#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

class MXKRemoteDeviceRequestOperation : public MXKMentorixTaskOperation {
 public:
  explicit MXKRemoteDeviceRequestOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKMentorixTaskOperation(std::move(request)) {}
  // An MXKRemoteDeviceRequest with its device identifier and its wrapped request.
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

  const KXTRemoteTaskOperationRef& remoteTaskOperation() const { return remoteTaskOperation_; }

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
