#pragma once
// An assign-user request that takes a class's group off shared devices (its
// groupID is the class's group); it exists for its texts, and reaches the
// daemon and the devices as a plain LSKAssignUserRequest.

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/requests/LSKAssignUserRequest.h"

class MXKUnassignUserRequest : public LSKAssignUserRequest {
 public:
  MXKUnassignUserRequest() = default;
  explicit MXKUnassignUserRequest(PFCoder& coder) : LSKAssignUserRequest(coder) {}
};
