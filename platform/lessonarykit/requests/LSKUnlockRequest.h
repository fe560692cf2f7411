#pragma once
// Unlocks a student device.

#include "platform/kestrix/KXTTaskRequest.h"

class LSKUnlockRequest : public KXTTaskRequest {
 public:
  LSKUnlockRequest() = default;
  explicit LSKUnlockRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
  // Out of line: it anchors the class (and its registration) in the library.
  void encodeWithCoder(PFCoder& coder) const override;
};
