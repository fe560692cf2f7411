#pragma once
// The daemon side of one task: made by the server's delegate for a request
// from a client session. Its end, progress and notifications travel back to
// that client; notifications the client posts into the task arrive in
// processNotificationWithName on the main thread. A session that ends
// cancels its operations.

#include <memory>
#include <string>

#include "platform/foundation/PFUUID.h"
#include "platform/foundation/PFValue.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/kestrix/KXTTaskRequest.h"

class KXTTaskSession;

class KXTTaskOperation : public KXTOperation {
 public:
  explicit KXTTaskOperation(std::shared_ptr<KXTTaskRequest> request) : request_(std::move(request)) {}

  // The framework's own check, which every subclass's validateRequest runs
  // first: a request must be given (error 2 naming "request" otherwise).
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

  const std::shared_ptr<KXTTaskRequest>& request() const { return request_; }

  // A task notification to the requesting client. Any thread.
  void postNotificationWithName(const std::string& name, const PFValue::Dictionary& userInfo = {});
  // A notification the client posted into this task. Main thread.
  virtual void processNotificationWithName(const std::string& name, const PFValue::Dictionary& userInfo);

  // The session the task runs for, while it lives.
  std::shared_ptr<KXTTaskSession> session() const { return session_.lock(); }
  const PFUUID& taskUUID() const { return taskUUID_; }

 private:
  friend class KXTTaskSession;
  std::shared_ptr<KXTTaskRequest> request_;
  std::weak_ptr<KXTTaskSession> session_;
  PFUUID taskUUID_;
};

using KXTTaskOperationRef = std::shared_ptr<KXTTaskOperation>;

// A task-operation class as a table stores it: its name, its validator and
// its maker, so a request table can validate and make by class.
struct KXTTaskOperationClass {
  using Validator = bool (*)(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);
  using Maker = std::shared_ptr<KXTTaskOperation> (*)(const std::shared_ptr<KXTTaskRequest>& request);

  std::string name;
  Validator validateRequest = nullptr;
  Maker makeWithRequest = nullptr;

  // Op must declare `static bool validateRequest(request, error)` and a
  // constructor taking the request.
  template <class Op>
  static KXTTaskOperationClass of() {
    return KXTTaskOperationClass{
        PFDemangle(typeid(Op).name()), &Op::validateRequest,
        [](const std::shared_ptr<KXTTaskRequest>& request) -> std::shared_ptr<KXTTaskOperation> {
          return std::make_shared<Op>(request);
        }};
  }
};
