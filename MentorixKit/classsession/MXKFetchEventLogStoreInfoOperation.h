#pragma once
// Answers the event-log store's debug dictionary (its file, whether it
// exists and its size, or the error reading it).

#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"

class MXKFetchEventLogStoreInfoOperation : public MXKMentorixTaskOperation {
 public:
  explicit MXKFetchEventLogStoreInfoOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKMentorixTaskOperation(std::move(request)) {}
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
};
