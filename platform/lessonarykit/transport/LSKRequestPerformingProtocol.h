#pragma once
// Turns task requests into operations that carry them to a task server.

#include <memory>

#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKRequestPerformingProtocol {
 public:
  virtual ~LSKRequestPerformingProtocol() = default;
  // A remote task operation for `request`, not started: the caller registers
  // for its events and adds it to a queue. It ends with the far side's result
  // or error.
  virtual std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(
      const std::shared_ptr<KXTTaskRequest>& request) = 0;
};

// The name the newer callers use for the same protocol.
using LSKRequestPerforming = LSKRequestPerformingProtocol;
