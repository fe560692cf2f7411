/*
 * Adds no fields, so encoding is inherited and decoding goes straight to the base.
 */
#pragma once
// Unlocks a student device.

#include "platform/kestrix/KXTTaskRequest.h"

class LSKUnlockRequest : public KXTTaskRequest {
 public:
  LSKUnlockRequest() = default;
  explicit LSKUnlockRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
};
