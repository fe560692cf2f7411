#pragma once
// Logs the user out of a shared student device.

#include "platform/kestrix/KXTTaskRequest.h"

class LSKLogOutUserRequest : public KXTTaskRequest {
 public:
  LSKLogOutUserRequest() = default;
  explicit LSKLogOutUserRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
};
