#pragma once
// Runs until cancelled; while it runs the daemon leaves its session out of
// broadcasts. Its progress of 1 of 2 tells the client that suppression holds.

#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"

class MXKSuppressDaemonNotificationsOperation : public MXKMentorixTaskOperation {
 public:
  explicit MXKSuppressDaemonNotificationsOperation(std::shared_ptr<KXTTaskRequest> request) : MXKMentorixTaskOperation(std::move(request)) {}
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
    return validateRequestOfClass<MXKSuppressDaemonNotificationsRequest>(request, error);
  }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void didCancel() override;

 private:
  void endOperationIfNeeded();
};
