#pragma once
// Logs the user out of a shared student device.

#include "platform/kestrix/KXTTaskRequest.h"

class LSKLogOutUserRequest : public KXTTaskRequest {
 public:
  LSKLogOutUserRequest() = default;
  explicit LSKLogOutUserRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
  // Out of line: it anchors the class (and its registration) in the library.
  void encodeWithCoder(PFCoder& coder) const override;
};
