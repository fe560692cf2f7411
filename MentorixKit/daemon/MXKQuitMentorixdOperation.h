#pragma once
// Ends the daemon's process at once with status 0; the client sees its connection end.

#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"

class MXKQuitMentorixdOperation : public MXKMentorixTaskOperation {
 public:
  explicit MXKQuitMentorixdOperation(std::shared_ptr<KXTTaskRequest> request) : MXKMentorixTaskOperation(std::move(request)) {}
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
    return validateRequestOfClass<MXKQuitMentorixdRequest>(request, error);
  }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
};
