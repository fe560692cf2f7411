#include "platform/lessonarykit/relay/LSKRelayonRequestService.h"

#include <utility>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUUID.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/relay/LSKRelayonRequests.h"
#include "platform/lessonarykit/relay/LSKRelayonServiceClient.h"
#include "platform/lessonarykit/relay/LSKRelayonServiceConfiguration.h"
#include "platform/lessonarykit/relay/LSKServiceClientRelayonPrimitives.h"

// --- Sending -----------------------------------------------------------------

class LSKRelayonRequestService::SendOperation : public KXTTaskOperation {
 public:
  // The strong reference keeps the service, and with it the table of open replies, alive for as
  // long as the operation exists.
  SendOperation(std::shared_ptr<KXTTaskRequest> request, std::shared_ptr<LSKRelayonRequestService> service)
      : KXTTaskOperation(std::move(request)), service_(std::move(service)) {}

 protected:
  void main() override {
    auto self = sharedAs<SendOperation>();
    kxt_performBlockOnMainRunLoop([self] { self->run(); });
  }
  // The pending send is stopped first, so its handler cannot compete with the cancel error. If the
  // operation has already ended, no second result is given.
  void didCancel() override {
    auto self = sharedAs<SendOperation>();
    kxt_performBlockOnMainRunLoop([self] {
      if (auto send = std::exchange(self->send_, nullptr)) send->cancel();
      if (self->isExecuting()) self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
    });
  }

 private:
  void run() {
    // After a cancel this returns before a responder is taken, so the open reply stays available
    // for another request.
    if (!isExecuting()) return;
    // The cast is unchecked; it relies on operationForRequest() having tested the type before
    // building this operation.
    auto& request = static_cast<LSKRelayonSendMessageRequest&>(*this->request());
    const auto& primitives = service_->primitives_;
    if (!primitives) return endOperationWithError(LSKRelayonServiceConfiguration::noRelayServiceError());
    std::weak_ptr<SendOperation> weak = weakAs<SendOperation>();
    // An answer to an earlier message goes through its kept responder, so the request's addresses
    // and expectsReply() play no part here.
    if (request.replyIdentifier()) {
      auto responder = service_->takeResponder(*request.replyIdentifier());
      // No responder means that the identifier was never issued, was already used or has outlived
      // its lifetime.
      if (!responder) return endOperationWithError(LSKErrorWithCodeAndItemName(LSKErrorItemNotFound, "replyIdentifier"));
      responder(*request.message());
      // Success here means that the responder was called; nothing reports back whether the peer
      // got the answer.
      return endOperationWithResultObject(nullptr);
    }
    if (request.expectsReply()) {
      // The operation stays executing until this handler or a cancel ends it; no time limit is set
      // here.
      send_ = primitives->sendMessageWithReply(*request.message(), *request.sourceAddress(), *request.destinationAddress(),
                                               [weak](const PFValue::Dictionary& reply, PFErrorRef error) {
                                                 auto self = weak.lock();
                                                 if (!self || !self->isExecuting()) return;
                                                 if (error) return self->endOperationWithError(error);
                                                 auto result = std::make_shared<LSKRelayonSendMessageResultObject>();
                                                 result->setReply(reply);
                                                 self->endOperationWithResultObject(result);
                                               });
      return;
    }
    send_ = primitives->sendMessage(*request.message(), *request.sourceAddress(), *request.destinationAddress(),
                                    [weak](PFErrorRef error) {
                                      auto self = weak.lock();
                                      if (!self || !self->isExecuting()) return;
                                      if (error) return self->endOperationWithError(error);
                                      self->endOperationWithResultObject(nullptr);
                                    });
  }

  std::shared_ptr<LSKRelayonRequestService> service_;
  LSKCancelableRef send_;
};

// --- Observing ---------------------------------------------------------------

class LSKRelayonRequestService::ObserveOperation : public KXTTaskOperation {
 public:
  ObserveOperation(std::shared_ptr<KXTTaskRequest> request, std::shared_ptr<LSKRelayonRequestService> service)
      : KXTTaskOperation(std::move(request)), service_(std::move(service)) {}

 protected:
  void main() override {
    auto self = sharedAs<ObserveOperation>();
    kxt_performBlockOnMainRunLoop([self] { self->run(); });
  }
  void didCancel() override {
    auto self = sharedAs<ObserveOperation>();
    kxt_performBlockOnMainRunLoop([self] {
      if (auto observation = std::exchange(self->observation_, nullptr)) observation->cancel();
      if (self->isExecuting()) self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
    });
  }

 private:
  // Once observing has begun, nothing here ends the operation with a result: it keeps posting
  // notifications until it is cancelled.
  void run() {
    if (!isExecuting()) return;
    const auto& primitives = service_->primitives_;
    if (!primitives) return endOperationWithError(LSKRelayonServiceConfiguration::noRelayServiceError());
    std::weak_ptr<ObserveOperation> weak = weakAs<ObserveOperation>();
    observation_ = primitives->observeIncomingMessages(
        [weak](const PFValue::Dictionary& message, const std::string& source, const std::string& destination,
               LSKRelayonPrimitives::Responder responder) {
          auto self = weak.lock();
          // A message that arrives after the end is ignored before its responder is kept, so it
          // takes up no place in the table.
          if (!self || !self->isExecuting()) return;
          PFValue::Dictionary userInfo{{LSKRelayonMessageUserInfoKey, message},
                                       {LSKRelayonSourceAddressUserInfoKey, source},
                                       {LSKRelayonDestinationAddressUserInfoKey, destination}};
          if (responder) {
            const std::string identifier = self->service_->keepResponder(std::move(responder));
            // An empty identifier means the table was full. The message is still posted, but
            // without the key there is no way to answer it.
            if (!identifier.empty()) userInfo[LSKRelayonReplyIdentifierUserInfoKey] = identifier;
          }
          self->postNotificationWithName(LSKRelayonDidReceiveMessageNotificationName, userInfo);
        });
  }

  std::shared_ptr<LSKRelayonRequestService> service_;
  LSKCancelableRef observation_;
};

// --- The service ---------------------------------------------------------------

LSKRelayonRequestService::LSKRelayonRequestService(std::shared_ptr<LSKRelayonPrimitives> relayonPrimitives)
    : primitives_(std::move(relayonPrimitives)) {}

bool LSKRelayonRequestService::isRelayonRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  return std::dynamic_pointer_cast<LSKRelayonSendMessageRequest>(request) ||
         std::dynamic_pointer_cast<LSKRelayonObserveMessagesRequest>(request);
}

// Returns null with the error set when the request is unusable. The fields that SendOperation
// dereferences are checked here, so it can read them without testing again.
std::shared_ptr<KXTTaskOperation> LSKRelayonRequestService::operationForRequest(
    const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  if (!KXTTaskOperation::validateRequest(request, error)) return nullptr;
  auto self = sharedAs<LSKRelayonRequestService>();
  if (auto send = std::dynamic_pointer_cast<LSKRelayonSendMessageRequest>(request)) {
    if (!send->message()) return PFSetError(error, LSKInvalidParameterError("request.message")), nullptr;
    // A reply needs no addresses, since its responder already belongs to one message. For a new
    // message, a missing address and an empty one are refused alike.
    if (!send->replyIdentifier()) {
      if (!send->sourceAddress() || send->sourceAddress()->empty())
        return PFSetError(error, LSKInvalidParameterError("request.sourceAddress")), nullptr;
      if (!send->destinationAddress() || send->destinationAddress()->empty())
        return PFSetError(error, LSKInvalidParameterError("request.destinationAddress")), nullptr;
    }
    return std::make_shared<SendOperation>(request, self);
  }
  if (std::dynamic_pointer_cast<LSKRelayonObserveMessagesRequest>(request))
    return std::make_shared<ObserveOperation>(request, self);
  PFSetError(error, LSKInvalidParameterError("request"));
  return nullptr;
}

void LSKRelayonRequestService::installInLearnerdStandIn(LSKLearnerdStandIn& standIn) {
  std::weak_ptr<LSKRelayonRequestService> weak = weakAs<LSKRelayonRequestService>();
  auto provider = [weak](const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) -> std::shared_ptr<KXTTaskOperation> {
    auto self = weak.lock();
    if (!self) return PFSetError(error, LSKRelayonServiceConfiguration::noRelayServiceError()), nullptr;
    return self->operationForRequest(request, error);
  };
  standIn.setOperationProviderForRequestClassName("LSKRelayonSendMessageRequest", provider);
  standIn.setOperationProviderForRequestClassName("LSKRelayonObserveMessagesRequest", provider);
}

void LSKRelayonRequestService::installSettingsBackedServiceInLearnerdStandIn(LSKLearnerdStandIn& standIn) {
  auto provider = [](const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) -> std::shared_ptr<KXTTaskOperation> {
    // Both request names must reach the same service, or a reply would look for its identifier in
    // the wrong table. Copies of this lambda share these static variables.
    static std::shared_ptr<LSKRelayonServiceClient> servedClient;
    static std::shared_ptr<LSKRelayonRequestService> service;
    auto client = LSKRelayonServiceClient::sharedClient(error);
    if (!client) return nullptr;
    // A new shared client gets a new service. Operations already running hold the earlier one and
    // continue on it, but its open replies are not carried over.
    if (client != servedClient) {
      servedClient = client;
      service = std::make_shared<LSKRelayonRequestService>(std::make_shared<LSKServiceClientRelayonPrimitives>(client));
    }
    return service->operationForRequest(request, error);
  };
  standIn.setOperationProviderForRequestClassName("LSKRelayonSendMessageRequest", provider);
  standIn.setOperationProviderForRequestClassName("LSKRelayonObserveMessagesRequest", provider);
}

// Stores a responder until it is taken or its lifetime runs out, and returns the identifier to
// answer with. An empty string means it was not stored.
std::string LSKRelayonRequestService::keepResponder(LSKRelayonPrimitives::Responder responder) {
  if (openReplies_.size() >= kMaximumOpenReplies) return std::string();  // the sender's own time-out ends it
  const std::string identifier = PFUUID::UUID().UUIDString();
  std::weak_ptr<LSKRelayonRequestService> weak = weakAs<LSKRelayonRequestService>();
  OpenReply& open = openReplies_[identifier];
  open.responder = std::move(responder);
  // Erasing the entry drops the responder uncalled, so unanswered messages do not fill the table
  // for good. The identifier is captured by value because the timer outlives this call.
  open.timer = PFRunLoop::main().scheduleTimer(replyLifetime_, [weak, identifier] {
    if (auto self = weak.lock()) self->openReplies_.erase(identifier);
  });
  return identifier;
}

// Hands a responder out once: its entry is removed, so a second reply with the same identifier
// finds nothing.
LSKRelayonPrimitives::Responder LSKRelayonRequestService::takeResponder(const std::string& identifier) {
  auto it = openReplies_.find(identifier);
  if (it == openReplies_.end()) return nullptr;
  // Moved out before the erase, which destroys the entry; the timer is cancelled because there is
  // nothing left to expire.
  auto responder = std::move(it->second.responder);
  if (it->second.timer) it->second.timer->cancel();
  openReplies_.erase(it);
  return responder;
}
