/*
 * Takes its request in the constructor but checks the request's class in a static method, so a
 * request can be judged before an operation exists; the answer itself is made in runWithRequest.
 */
#pragma once
// Answers the shared daemon's current state.

#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"

class MXKFetchMentorixDaemonStateOperation : public MXKMentorixTaskOperation {
 public:
  explicit MXKFetchMentorixDaemonStateOperation(std::shared_ptr<KXTTaskRequest> request) : MXKMentorixTaskOperation(std::move(request)) {}
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
    return validateRequestOfClass<MXKFetchMentorixDaemonStateRequest>(request, error);
  }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
};
