#pragma once
// Asks the teacher daemon to answer once the school-directory data are in.
// No fields.

#include "platform/kestrix/KXTTaskRequest.h"

class MXKWaitForVSMConfigurationToPopulateRequest : public KXTTaskRequest {
 public:
  MXKWaitForVSMConfigurationToPopulateRequest() = default;
  explicit MXKWaitForVSMConfigurationToPopulateRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
};
