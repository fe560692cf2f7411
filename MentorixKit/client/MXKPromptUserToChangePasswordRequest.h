#pragma once
// An assign-user request that prompts one student to change the password;
// it exists for its texts, and reaches the daemon and the devices as a
// plain LSKAssignUserRequest.

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/requests/LSKAssignUserRequest.h"

class MXKPromptUserToChangePasswordRequest : public LSKAssignUserRequest {
 public:
  MXKPromptUserToChangePasswordRequest() = default;
  explicit MXKPromptUserToChangePasswordRequest(PFCoder& coder) : LSKAssignUserRequest(coder) {}
};
