#pragma once
// The base of every operation the teacher daemon makes for a request. Its
// handler runs on the main thread, once, unless the operation ended before
// the handler's turn came; so a queue starts it there too, with no worker
// thread in between. It ends only when the subclass ends it.

#include <memory>

#include "platform/foundation/PFError.h"
#include "platform/kestrix/KXTTaskOperation.h"

class MXKMentorixTaskOperation : public KXTTaskOperation {
 public:
  explicit MXKMentorixTaskOperation(std::shared_ptr<KXTTaskRequest> request) : KXTTaskOperation(std::move(request)) {}

  // The validator every daemon-control operation uses: the framework's own
  // check, then the request must be a `Request` (LessonaryKit error 2 naming
  // "request" otherwise).
  bool startsOnMainThread() const override { return true; }

  template <class Request>
  [[nodiscard]] static bool validateRequestOfClass(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
    if (!KXTTaskOperation::validateRequest(request, error)) return false;
    if (std::dynamic_pointer_cast<Request>(request)) return true;
    return refuseRequest(error);
  }

 protected:
  void main() override;
  // Main thread. Every subclass implements it.
  virtual void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request);

 private:
  [[nodiscard]] static bool refuseRequest(PFErrorRef* error);
  void run();
};
