/*
 * Serves task requests inside the process, choosing the answer by the request's class name.
 * Connecting gives the task server one end of a transport pair, and the server turns to its
 * delegate, this object, for the operation that serves a request. A provider makes that operation
 * itself, a handler is wrapped in one that runs it on the main run loop, and with neither the
 * request is refused. The two maps never both hold an entry for the same class.
 */
#include "platform/lessonarykit/transport/LSKTaskServiceStandIn.h"

#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTInProcessTransport.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/lessonarykit/LSKError.h"

namespace {
// Runs an installed answer on the main thread once the queue starts it.
class LSKTaskServiceStandInOperation : public KXTTaskOperation {
 public:
  using Counts = std::map<std::string, std::size_t, std::less<>>;
  LSKTaskServiceStandInOperation(std::shared_ptr<KXTTaskRequest> request, LSKTaskServiceStandIn::Handler handler,
                                 std::shared_ptr<Counts> answered, std::string requestClassName)
      : KXTTaskOperation(std::move(request)),
        handler_(std::move(handler)),
        answered_(std::move(answered)),
        requestClassName_(std::move(requestClassName)) {}

 protected:
  // The block holds a strong reference, so the operation stays alive until the main run loop gets
  // to it. Cancellation is tested inside the block because it can arrive between the start and
  // that turn.
  void main() override {
    auto self = sharedAs<LSKTaskServiceStandInOperation>();
    kxt_performBlockOnMainRunLoop([self] {
      if (self->isCanceled()) return self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
      self->handler_(self);
      // Counted once the handler returns, even if the operation is still running then; a request
      // cancelled before its block ran is not counted.
      ++(*self->answered_)[self->requestClassName_];
    });
  }
  void didCancel() override {
    auto self = sharedAs<LSKTaskServiceStandInOperation>();
    // A handler that keeps the operation running ends with the cancellation.
    kxt_performBlockOnMainRunLoop([self] {
      // By the time this block runs, the handler or the block from main() may already have ended
      // the operation; the test keeps it from being ended twice.
      if (self->isExecuting()) self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
    });
  }

 private:
  LSKTaskServiceStandIn::Handler handler_;
  std::shared_ptr<Counts> answered_;
  std::string requestClassName_;
};
}  // namespace

LSKTaskServiceStandIn::LSKTaskServiceStandIn(std::string unavailableDescription, const PFLogger& logger)
    : unavailableDescription_(std::move(unavailableDescription)),
      logger_(logger),
      server_(std::make_shared<KXTTaskServer>()) {}

void LSKTaskServiceStandIn::setHandlerForRequestClassName(const std::string& requestClassName, Handler handler) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(handler != nullptr);
  // Providers are looked up first, so one left in place would hide the handler being installed.
  providers_.erase(requestClassName);
  handlers_[requestClassName] = std::move(handler);
}

void LSKTaskServiceStandIn::setOperationProviderForRequestClassName(const std::string& requestClassName,
                                                                    OperationProvider provider) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(provider != nullptr);
  handlers_.erase(requestClassName);
  providers_[requestClassName] = std::move(provider);
}

void LSKTaskServiceStandIn::removeHandlerForRequestClassName(const std::string& requestClassName) {
  PF_ASSERT_MAIN_THREAD();
  handlers_.erase(requestClassName);
  providers_.erase(requestClassName);
}

void LSKTaskServiceStandIn::removeAllHandlers() {
  PF_ASSERT_MAIN_THREAD();
  handlers_.clear();
  providers_.clear();
}

void LSKTaskServiceStandIn::connectWithClientTransport(const KXTTransportRef& transport) {
  PF_ASSERT_MAIN_THREAD();
  // The delegate is set at the first connection because a constructor cannot yet obtain a shared
  // pointer to its own object.
  if (!server_->delegate()) server_->setDelegate(sharedAs<LSKTaskServiceStandIn>());
  server_->connectWithClientTransport(transport);
}

KXTTransportRef LSKTaskServiceStandIn::connectInProcess() {
  std::shared_ptr<KXTInProcessTransport> clientEnd, serverEnd;
  KXTInProcessTransport::makePair(&clientEnd, &serverEnd);
  // The server's end is connected before the client's end is returned, so the caller never holds a
  // transport that the server has not been given.
  connectWithClientTransport(serverEnd);
  return clientEnd;
}

std::shared_ptr<KXTTaskOperation> LSKTaskServiceStandIn::serverClientSessionOperationForRequest(
    const std::shared_ptr<KXTTaskServer>&, const std::shared_ptr<KXTTaskSession>&,
    const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  const std::string name = request ? request->className() : std::string();
  if (auto provider = providers_.find(name); provider != providers_.end()) return provider->second(request, error);
  auto it = handlers_.find(name);
  if (it == handlers_.end()) {
    logger_.info("Nothing on this computer to answer %{public}@", name);
    PFSetError(error, LSKErrorWithCodeAndUserInfo(LSKErrorServiceUnavailable,
                                                  {{PFLocalizedDescriptionKey, unavailableDescription_}}));
    return nullptr;
  }
  // The operation gets its own copy of the handler, so replacing or removing it affects later
  // requests only. Sharing the count map lets an operation still count if it outlives this object.
  return std::make_shared<LSKTaskServiceStandInOperation>(request, it->second, answered_, name);
}

std::size_t LSKTaskServiceStandIn::answeredRequestCount(std::string_view requestClassName) const {
  PF_ASSERT_MAIN_THREAD();
  const auto found = answered_->find(requestClassName);
  // A class whose handler has not run has no entry and reads as 0; requests served by a provider's
  // operation are not counted here.
  return found == answered_->end() ? 0 : found->second;
}
