#pragma once
// What a task server asks and tells its owner, on the main thread.

#include <memory>

#include "platform/foundation/PFError.h"

class KXTTaskServer;
class KXTTaskSession;
class KXTTaskOperation;
class KXTTaskRequest;

class KXTTaskServerDelegate {
 public:
  virtual ~KXTTaskServerDelegate() = default;
  // The operation that serves `request`, or nothing (with an error when the
  // request was refused; without one the client gets error 501).
  virtual std::shared_ptr<KXTTaskOperation> serverClientSessionOperationForRequest(
      const std::shared_ptr<KXTTaskServer>& server, const std::shared_ptr<KXTTaskSession>& session,
      const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) = 0;
  // Starts the operation; the default adds it to the shared background queue.
  virtual void serverClientSessionEnqueueOperation(const std::shared_ptr<KXTTaskServer>& server,
                                                   const std::shared_ptr<KXTTaskSession>& session,
                                                   const std::shared_ptr<KXTTaskOperation>& operation);
  // The session's connection failed or ended. Unless the delegate
  // invalidates the session here, the server does so right after.
  virtual void serverClientSessionDidInterruptWithError(const std::shared_ptr<KXTTaskServer>&,
                                                        const std::shared_ptr<KXTTaskSession>&, const PFErrorRef&) {}
  virtual void serverClientSessionDidInvalidate(const std::shared_ptr<KXTTaskServer>&,
                                                const std::shared_ptr<KXTTaskSession>&) {}
};
