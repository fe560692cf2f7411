#pragma once
// A service of this computer that is not part of this system, stood in for
// by a task server inside the process: every request it gets fails with LSK
// error 39 (the service's "not available" text) unless an answer has been
// installed for the request's class. Tests (and a demo) install answers.
// The student daemon (LSKLearnerdStandIn) and the books service
// (LSKBooksServiceStandIn) are two of them. Main thread.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/kestrix/KXTTaskServerDelegate.h"
#include "platform/kestrix/KXTTransport.h"

class LSKTaskServiceStandIn : public PFObject, public KXTTaskServerDelegate {
 public:
  // Runs on the main thread when a request of its class arrives. It ends the
  // operation itself, now or later (endOperationWithResultObject or
  // endOperationWithError), and may post progress and notifications first.
  using Handler = std::function<void(const std::shared_ptr<KXTTaskOperation>& operation)>;

  // Makes the operation that serves a request (which the server then runs
  // as its own), or nothing with the error that refuses it.
  using OperationProvider = std::function<std::shared_ptr<KXTTaskOperation>(
      const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error)>;

  // `unavailableDescription` is the text of the error 39 of a request
  // nobody answers; `logger` logs each such request at info level.
  LSKTaskServiceStandIn(std::string unavailableDescription, const PFLogger& logger);

  // Answers requests whose class is `requestClassName` (exactly that class).
  void setHandlerForRequestClassName(const std::string& requestClassName, Handler handler);
  // The same, with operations of the provider's making.
  void setOperationProviderForRequestClassName(const std::string& requestClassName, OperationProvider provider);
  void removeHandlerForRequestClassName(const std::string& requestClassName);
  void removeAllHandlers();

  // A new client session on `transport` (the server's end of a pair).
  void connectWithClientTransport(const KXTTransportRef& transport);
  // A new in-process connection to it; the client's end.
  KXTTransportRef connectInProcess();
  const std::shared_ptr<KXTTaskServer>& server() const { return server_; }
  // How many requests of the class an installed answer has been run for. A
  // request is among its session's operations before its answer runs (on a
  // later turn), so this tells a test that the answer has begun.
  std::size_t answeredRequestCount(std::string_view requestClassName) const;

  std::shared_ptr<KXTTaskOperation> serverClientSessionOperationForRequest(
      const std::shared_ptr<KXTTaskServer>& server, const std::shared_ptr<KXTTaskSession>& session,
      const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) override;

 private:
  std::string unavailableDescription_;
  const PFLogger& logger_;
  std::shared_ptr<KXTTaskServer> server_;
  std::map<std::string, Handler, std::less<>> handlers_;
  std::map<std::string, OperationProvider, std::less<>> providers_;
  // Shared with the operations, which count on the main thread.
  std::shared_ptr<std::map<std::string, std::size_t, std::less<>>> answered_ =
      std::make_shared<std::map<std::string, std::size_t, std::less<>>>();
};
