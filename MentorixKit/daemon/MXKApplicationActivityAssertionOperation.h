#pragma once
// Holds an app's activity assertion in the class session for as long as it
// runs; it ends only by cancellation (404), which releases the assertion.

#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"

class MXKApplicationActivityAssertionOperation : public MXKMentorixTaskOperation {
 public:
  explicit MXKApplicationActivityAssertionOperation(std::shared_ptr<KXTTaskRequest> request) : MXKMentorixTaskOperation(std::move(request)) {}
  // The class, then what the app chose: a keep-alive time-out of 0 to 3600 s
  // and an assertion identifier the daemon does not hold yet.
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

  bool hasAcquiredActivityAssertion() const { return acquiredActivityAssertion_; }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void didCancel() override;

 private:
  void endOperationIfNeeded();
  bool acquiredActivityAssertion_ = false;  // main thread
};
