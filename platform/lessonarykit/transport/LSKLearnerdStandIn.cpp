#include "platform/lessonarykit/transport/LSKLearnerdStandIn.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/desktop/LSKDesktopApplications.h"
#include "platform/lessonarykit/relay/LSKRelayonRequestService.h"

namespace {
const PFLogger& learnerdStandInLogger() {
  static const PFLogger log("LessonaryKit", "Learnerd");
  return log;
}

// Runs an installed answer on the main thread once the queue starts it.
class LSKLearnerdStandInOperation : public KXTTaskOperation {
 public:
  LSKLearnerdStandInOperation(std::shared_ptr<KXTTaskRequest> request, LSKLearnerdStandIn::Handler handler)
      : KXTTaskOperation(std::move(request)), handler_(std::move(handler)) {}

 protected:
  void main() override {
    auto self = sharedAs<LSKLearnerdStandInOperation>();
    kxt_performBlockOnMainRunLoop([self] {
      if (self->isCanceled()) return self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
      self->handler_(self);
    });
  }
  void didCancel() override {
    auto self = sharedAs<LSKLearnerdStandInOperation>();
    // A handler that keeps the operation running ends with the cancellation.
    kxt_performBlockOnMainRunLoop([self] {
      if (self->isExecuting()) self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
    });
  }

 private:
  LSKLearnerdStandIn::Handler handler_;
};
}  // namespace

LSKLearnerdStandIn::LSKLearnerdStandIn() : server_(std::make_shared<KXTTaskServer>()) {}

const std::shared_ptr<LSKLearnerdStandIn>& LSKLearnerdStandIn::shared() {
  PF_ASSERT_MAIN_THREAD();
  static const std::shared_ptr<LSKLearnerdStandIn> standIn = [] {
    auto made = std::make_shared<LSKLearnerdStandIn>();
    // The student daemon is this computer's way to the relay service.
    LSKRelayonRequestService::installSettingsBackedServiceInLearnerdStandIn(*made);
    // It also knows this computer's installed apps.
    LSKDesktopApplications::installInLearnerdStandIn(*made);
    return made;
  }();
  return standIn;
}

void LSKLearnerdStandIn::setHandlerForRequestClassName(const std::string& requestClassName, Handler handler) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(handler != nullptr);
  providers_.erase(requestClassName);
  handlers_[requestClassName] = std::move(handler);
}

void LSKLearnerdStandIn::setOperationProviderForRequestClassName(const std::string& requestClassName,
                                                                 OperationProvider provider) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(provider != nullptr);
  handlers_.erase(requestClassName);
  providers_[requestClassName] = std::move(provider);
}

void LSKLearnerdStandIn::removeHandlerForRequestClassName(const std::string& requestClassName) {
  PF_ASSERT_MAIN_THREAD();
  handlers_.erase(requestClassName);
  providers_.erase(requestClassName);
}

void LSKLearnerdStandIn::removeAllHandlers() {
  PF_ASSERT_MAIN_THREAD();
  handlers_.clear();
  providers_.clear();
}

void LSKLearnerdStandIn::connectWithClientTransport(const KXTTransportRef& transport) {
  PF_ASSERT_MAIN_THREAD();
  if (!server_->delegate()) server_->setDelegate(sharedAs<LSKLearnerdStandIn>());
  server_->connectWithClientTransport(transport);
}

std::shared_ptr<KXTTaskOperation> LSKLearnerdStandIn::serverClientSessionOperationForRequest(
    const std::shared_ptr<KXTTaskServer>&, const std::shared_ptr<KXTTaskSession>&,
    const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  const std::string name = request ? request->className() : std::string();
  if (auto provider = providers_.find(name); provider != providers_.end()) return provider->second(request, error);
  auto it = handlers_.find(name);
  if (it == handlers_.end()) {
    learnerdStandInLogger().info("No student daemon on this computer to answer %{public}@", name);
    PFSetError(error, LSKErrorWithCodeAndUserInfo(
                          LSKErrorServiceUnavailable,
                          {{PFLocalizedDescriptionKey, "The student daemon is not available on this computer."}}));
    return nullptr;
  }
  return std::make_shared<LSKLearnerdStandInOperation>(request, it->second);
}
