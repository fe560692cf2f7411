#pragma once
// Whatever turns a request into an operation that is not yet running.

#include <memory>

class KXTRemoteTaskOperation;
class KXTTaskRequest;

class MXKRequestHandler {
 public:
  virtual ~MXKRequestHandler() = default;
  virtual std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) = 0;
};
