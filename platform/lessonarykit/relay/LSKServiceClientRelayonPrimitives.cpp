/*
 * Sends relay messages through the service client and sorts its incoming envelopes into replies
 * and fresh messages. A request gets a new identifier and an entry in pending_ with its handler,
 * its timer and the account asked; whichever comes first of a matching reply, a send error or the
 * timeout removes the entry and calls the handler. Envelopes with a reply key are taken up by
 * didReceive, those without by the handlers given to observeIncomingMessages. The callbacks handed
 * to the client and the run loop hold this object weakly, so an outstanding one does not keep it
 * alive.
 */
#include "platform/lessonarykit/relay/LSKServiceClientRelayonPrimitives.h"

#include <utility>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUUID.h"
#include "platform/lessonarykit/LSKError.h"

namespace {
// Null means there is no payload to use: didReceive turns that into an error for the asker, while
// an observer drops the envelope.
const PFValue::Dictionary* payloadOf(const PFValue::Dictionary& body) {
  auto it = body.find(LSKRelayonPayloadKey);
  return it == body.end() ? nullptr : it->second.dictionaryValue();
}
const std::string* stringOf(const PFValue::Dictionary& body, const char* key) {
  auto it = body.find(key);
  return it == body.end() ? nullptr : it->second.stringValue();
}
}  // namespace

LSKServiceClientRelayonPrimitives::LSKServiceClientRelayonPrimitives(std::shared_ptr<LSKRelayonServiceClient> client)
    : client_(std::move(client)) {
  PF_PARAMETER_ASSERT(client_ != nullptr);
}

// Requests still waiting go with the object: their timers and send completions then fail to lock
// the weak reference and do nothing.
LSKServiceClientRelayonPrimitives::~LSKServiceClientRelayonPrimitives() {
  if (replyObservation_) replyObservation_->cancel();
}

// One observer serves the replies to all requests of this object. It is added at the first request
// and kept until the destructor cancels it.
void LSKServiceClientRelayonPrimitives::ensureReplyObservation() {
  if (replyObservation_) return;
  std::weak_ptr<LSKServiceClientRelayonPrimitives> weak =
      sharedAs<LSKServiceClientRelayonPrimitives>();
  replyObservation_ =
      client_->addMessageObserver([weak](const std::string& from, const std::string& to, const PFValue::Dictionary& body) {
        if (auto self = weak.lock()) self->didReceive(from, to, body);
      });
}

void LSKServiceClientRelayonPrimitives::didReceive(const std::string& from, const std::string&,
                                                   const PFValue::Dictionary& body) {
  const std::string* replyTo = stringOf(body, LSKRelayonReplyToKey);
  if (!replyTo) return;
  // A reply that comes after the timeout or a cancel finds no entry and is dropped, and so is a
  // second reply to the same request.
  auto it = pending_.find(*replyTo);
  // A reply counts only from the account that was asked.
  if (it == pending_.end() || it->second.destination != from) return;
  const PFValue::Dictionary* payload = payloadOf(body);
  // A reply without a payload still ends the request, with an empty dictionary and an error, so
  // the asker need not wait for the timeout.
  finishPending(*replyTo, payload ? *payload : PFValue::Dictionary{},
                payload ? nullptr : LSKErrorWithCodeAndUserInfo(LSKErrorInvalidParameter,
                                                                {{kLSKInvalidParameterErrorKey, "reply"}}));
}

void LSKServiceClientRelayonPrimitives::finishPending(const std::string& identifier, const PFValue::Dictionary& reply,
                                                      PFErrorRef error) {
  // The entry leaves the map before the handler runs. The handler may therefore send another
  // request, and a timeout or send error that comes later finds nothing, so a handler runs at most
  // once.
  auto it = pending_.find(identifier);
  if (it == pending_.end()) return;
  Pending pending = std::move(it->second);
  pending_.erase(it);
  if (pending.timer) pending.timer->cancel();
  if (pending.handler) pending.handler(reply, std::move(error));
}

LSKCancelableRef LSKServiceClientRelayonPrimitives::sendMessageWithReply(const PFValue::Dictionary& message,
                                                                         const std::string& sourceAddress,
                                                                         const std::string& destinationAddress,
                                                                         ReplyHandler replyHandler) {
  PF_ASSERT_MAIN_THREAD();
  // With 256 requests waiting the next one is refused. The handler hears of it from a block on the
  // main run loop, and nothing is sent or added to pending_.
  if (pending_.size() >= kMaximumPendingReplies) {
    PFRunLoop::main().performBlock([replyHandler = std::move(replyHandler)] {
      if (replyHandler) replyHandler({}, LSKErrorWithCodeAndUserInfo(LSKErrorRelayonQueueFull));
    });
    return PFMakeExplicitCancelable([] {});
  }
  ensureReplyObservation();
  const std::string identifier = PFUUID::UUID().UUIDString();
  std::weak_ptr<LSKServiceClientRelayonPrimitives> weak =
      sharedAs<LSKServiceClientRelayonPrimitives>();
  // The entry is complete, timer included, before the client is asked to send, so a send error
  // finds it however early it comes.
  Pending& pending = pending_[identifier];
  pending.destination = destinationAddress;
  pending.handler = std::move(replyHandler);
  pending.timer = PFRunLoop::main().scheduleTimer(replyTimeout_, [weak, identifier] {
    if (auto self = weak.lock()) self->finishPending(identifier, {}, LSKErrorWithCodeAndUserInfo(LSKErrorTimedOut));
  });
  PFValue::Dictionary body{{LSKRelayonPayloadKey, message}, {LSKRelayonRequestIdentifierKey, identifier}};
  // A successful send does not end the request: the entry stays until the reply or the timer. Only
  // an error ends it here.
  client_->sendMessage(destinationAddress, body, sourceAddress, [weak, identifier](PFErrorRef error) {
    if (!error) return;
    if (auto self = weak.lock()) self->finishPending(identifier, {}, error);
  });
  // Cancelling removes the entry without calling the handler. Once the request has ended there is
  // no entry left and the cancel does nothing.
  return PFMakeExplicitCancelable([weak, identifier] {
    auto self = weak.lock();
    if (!self) return;
    auto it = self->pending_.find(identifier);
    if (it == self->pending_.end()) return;
    if (it->second.timer) it->second.timer->cancel();
    self->pending_.erase(it);
  });
}

LSKCancelableRef LSKServiceClientRelayonPrimitives::sendMessage(const PFValue::Dictionary& message,
                                                                const std::string& sourceAddress,
                                                                const std::string& destinationAddress,
                                                                SendCompletion completion) {
  PF_ASSERT_MAIN_THREAD();
  // The flag is shared by the completion and the cancelable. Clearing it silences the completion
  // but does not call back a message already given to the client.
  auto handle = std::make_shared<bool>(true);
  client_->sendMessage(destinationAddress, {{LSKRelayonPayloadKey, message}}, sourceAddress,
                       [handle, completion = std::move(completion)](PFErrorRef error) {
                         if (*handle && completion) completion(error);
                       });
  return PFMakeExplicitCancelable([handle] { *handle = false; });
}

LSKCancelableRef LSKServiceClientRelayonPrimitives::observeIncomingMessages(IncomingMessageHandler handler) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(handler != nullptr);
  std::weak_ptr<LSKRelayonServiceClient> weakClient = client_;
  return client_->addMessageObserver(
      [handler, weakClient](const std::string& from, const std::string& to, const PFValue::Dictionary& body) {
        if (body.contains(LSKRelayonReplyToKey)) return;  // a reply: for the one who asked
        const PFValue::Dictionary* payload = payloadOf(body);
        if (!payload) return;
        Responder responder;
        // The responder stays empty when the sender asked for no reply, so a handler must test it
        // before calling it.
        if (const std::string* request = stringOf(body, LSKRelayonRequestIdentifierKey)) {
          const std::string identifier = *request;
          responder = [weakClient, from, to, identifier](const PFValue::Dictionary& reply) {
            auto client = weakClient.lock();
            if (!client) return;
            // The addresses change places: a request from A to B with identifier X is answered to
            // A, in the name of B, with X under the reply key, which is what the asker's
            // didReceive looks up.
            client->sendMessage(from, {{LSKRelayonPayloadKey, reply}, {LSKRelayonReplyToKey, identifier}}, to,
                                nullptr);
          };
        }
        handler(*payload, from, to, std::move(responder));
      });
}

// The source address is not used: the client gets the connection identifier and the destination
// alone.
LSKCancelableRef LSKServiceClientRelayonPrimitives::openConnection(const std::string& connectionIdentifier,
                                                                   const std::string&,
                                                                   const std::string& destinationAddress,
                                                                   ConnectionCompletion completion) {
  return client_->openConnection(connectionIdentifier, destinationAddress, std::move(completion));
}
