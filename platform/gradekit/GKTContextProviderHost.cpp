/*
 * Publishes a context provider on a Unix-domain socket and answers its clients. Setup checks the
 * description, makes the folders, starts listening and only then writes the description file, so
 * whoever finds the file can already connect. Accepted connections go to the task server, which
 * asks the host for one operation per request; that operation moves to the main thread, calls the
 * provider and ends with its reply. invalidate() takes down the description first, then the
 * listener, then the server.
 */
#include "platform/gradekit/GKTContextProviderHost.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/gradekit/GKTContextProviderMessages.h"
#include "platform/gradekit/GKTError.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/kestrix/KXTUnixSocketListener.h"

namespace {
// Serves one request with the provider, on the main thread.
class GKTProviderTaskOperation : public KXTTaskOperation {
 public:
  GKTProviderTaskOperation(std::shared_ptr<KXTTaskRequest> request, std::weak_ptr<GKTContextProviding> provider)
      : KXTTaskOperation(std::move(request)), provider_(std::move(provider)) {}

 protected:
  // Returning from here does not end the operation: it ends in run() or in the provider's reply.
  // The block holds a strong reference, which keeps the operation alive until its turn on the main
  // thread.
  void main() override {
    PFRunLoop::main().performBlock([self = sharedAs<GKTProviderTaskOperation>()] { self->run(); });
  }
  // Goes through the main run loop like run(), so the check and the ending cannot interleave with
  // it. An operation that has already ended is left alone.
  void didCancel() override {
    PFRunLoop::main().performBlock([self = sharedAs<GKTProviderTaskOperation>()] {
      if (self->isExecuting()) self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
    });
  }

 private:
  void run() {
    // A cancel handled earlier on the main thread may have ended the operation already; the
    // provider is then not asked.
    if (!isExecuting()) return;
    auto provider = provider_.lock();
    if (!provider) return endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost));
    // The replies hold the operation weakly, so a provider that keeps a reply for long does not
    // keep the operation alive, and a reply that comes after it is gone does nothing.
    std::weak_ptr<GKTProviderTaskOperation> weak = sharedAs<GKTProviderTaskOperation>();
    if (auto update = std::dynamic_pointer_cast<GKTUpdateDescendantsRequest>(request())) {
      provider->updateDescendantsOfContextPath(update->contextPath(), [weak](std::vector<GKTContextRef> contexts,
                                                                             PFErrorRef error) {
        auto self = weak.lock();
        if (!self) return;
        if (error) return self->endOperationWithError(error);
        self->endOperationWithResultObject(std::make_shared<GKTUpdateDescendantsResultObject>(std::move(contexts)));
      });
      return;
    }
    // What is left must be the hello, because serverClientSessionOperationForRequest admits just
    // these two request classes. Its success carries no result object.
    provider->answerHello([weak](PFErrorRef error) {
      auto self = weak.lock();
      if (!self) return;
      if (error) return self->endOperationWithError(error);
      self->endOperationWithResultObject(nullptr);
    });
  }

  std::weak_ptr<GKTContextProviding> provider_;
};
}  // namespace

GKTContextProviderHost::GKTContextProviderHost(GKTContextProviderDescription description,
                                               std::shared_ptr<GKTContextProviding> provider)
    : description_(std::move(description)), provider_(std::move(provider)) {}

GKTContextProviderHost::~GKTContextProviderHost() { invalidate(); }

std::string GKTContextProviderHost::descriptionPath() const {
  return PFPathByAppendingComponent(GKTContextProviderService::descriptionsDirectory(),
                                    PFSanitizedPathComponent(description_.socketName + ".plist"));
}

std::shared_ptr<GKTContextProviderHost> GKTContextProviderHost::hostWithDescription(
    GKTContextProviderDescription description, std::shared_ptr<GKTContextProviding> provider, PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(provider != nullptr);
  auto& files = PFFileManager::defaultManager();
  // The description must read back: what a finder refuses is refused here.
  const auto data = description.data();
  if (!data) {
    PFSetError(error, GKTErrorWithCodeAndUserInfo(GKTErrorInvalidProviderDescription));
    return nullptr;
  }
  if (!GKTContextProviderDescription::descriptionWithData(*data, error)) return nullptr;
  for (const auto& folder : {GKTContextProviderService::descriptionsDirectory(), GKTContextProviderService::socketsDirectory()})
    if (!files.createDirectoryAtPath(folder, true, 0700, error)) return nullptr;

  auto host = std::make_shared<GKTContextProviderHost>(std::move(description), std::move(provider));
  host->server_ = std::make_shared<KXTTaskServer>();
  host->server_->setDelegate(host);
  // The listener's handler holds the server weakly, so a connection that arrives once the server
  // is gone is dropped.
  std::weak_ptr<KXTTaskServer> weakServer = host->server_;
  const auto socketPath = PFPathByAppendingComponent(GKTContextProviderService::socketsDirectory(),
                                                     host->description_.socketName);
  host->listener_ = KXTUnixSocketListener::listenAtPath(
      socketPath,
      [weakServer](std::shared_ptr<KXTRemoteTransport> transport) {
        if (auto server = weakServer.lock()) server->connectWithClientTransport(transport);
      },
      error);
  if (!host->listener_) return nullptr;
  if (!files.writeDataAtomically(*data, host->descriptionPath(), 0600, error)) {
    host->invalidate();
    return nullptr;
  }
  // Set only after the write succeeded, so that invalidate() removes a description this host wrote
  // and not one that was there before a failed write.
  host->registered_ = true;
  return host;
}

// May be called repeatedly, and the destructor calls it once more: each step clears its flag or
// pointer, so a second call finds nothing to do. It also serves a host that was only partly set
// up, as when writing the description fails.
void GKTContextProviderHost::invalidate() {
  if (registered_) {
    registered_ = false;
    // Unregistering: a description left behind is swept as stale by the next
    // browse, so a failed removal is not worth more than this best effort.
    (void)PFFileManager::defaultManager().removeItemAtPath(descriptionPath());
  }
  if (listener_) {
    listener_->invalidate();
    listener_.reset();
  }
  if (server_) {
    server_->invalidate();
    server_.reset();
  }
}

std::shared_ptr<KXTTaskOperation> GKTContextProviderHost::serverClientSessionOperationForRequest(
    const std::shared_ptr<KXTTaskServer>&, const std::shared_ptr<KXTTaskSession>&,
    const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  // Other request classes are refused here, before an operation exists. run() relies on this when
  // it treats whatever is not an update as a hello.
  if (!std::dynamic_pointer_cast<GKTUpdateDescendantsRequest>(request) &&
      !std::dynamic_pointer_cast<GKTContextProviderHelloRequest>(request)) {
    PFSetError(error, KXTErrorWithCodeAndUserInfo(KXTErrorInvalidParameter, {{kKXTInvalidParameterErrorKey, "request"}}));
    return nullptr;
  }
  // The operation keeps only a weak reference to the provider. If the provider is gone by the time
  // run() is reached, the client gets KXTErrorConnectionLost.
  return std::make_shared<GKTProviderTaskOperation>(request, provider_);
}
