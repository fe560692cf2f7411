/*
 * Passes incoming relay messages to registered handlers through a single observation of the
 * primitives. The first handler added starts the observation, and removing the last one cancels
 * it. In between, didReceive() offers a message to the handlers in the order they were added.
 */
#include "platform/lessonarykit/relay/LSKRelayonMessageBroadcaster.h"

#include <algorithm>

#include "platform/foundation/PFAssert.h"
#include "platform/lessonarykit/LSKError.h"

LSKRelayonMessageBroadcaster::LSKRelayonMessageBroadcaster(std::shared_ptr<LSKRelayonPrimitives> relayonPrimitives)
    : primitives_(std::move(relayonPrimitives)) {}

LSKRelayonMessageBroadcaster::~LSKRelayonMessageBroadcaster() {
  if (observation_) observation_->cancel();
}

void LSKRelayonMessageBroadcaster::addHandler(const std::shared_ptr<LSKRelayonMessageHandling>& handler) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(handler != nullptr);
  // Adding a handler twice has no effect, so one removal is enough to undo it.
  if (std::find(handlers_.begin(), handlers_.end(), handler) != handlers_.end()) return;
  handlers_.push_back(handler);
  // Without primitives the handler is still listed, but there is nothing to observe.
  if (observation_ || !primitives_) return;
  // The broadcaster owns the observation, so its callback must not hold the broadcaster strongly.
  std::weak_ptr<LSKRelayonMessageBroadcaster> weak =
      sharedAs<LSKRelayonMessageBroadcaster>();
  observation_ = primitives_->observeIncomingMessages(
      [weak](const PFValue::Dictionary& message, const std::string& source, const std::string& destination,
             LSKRelayonPrimitives::Responder responder) {
        if (auto self = weak.lock()) self->didReceive(message, source, destination, responder);
      });
}

void LSKRelayonMessageBroadcaster::removeHandler(const std::shared_ptr<LSKRelayonMessageHandling>& handler) {
  PF_ASSERT_MAIN_THREAD();
  std::erase(handlers_, handler);
  if (handlers_.empty() && observation_) {
    observation_->cancel();
    observation_.reset();
  }
}

void LSKRelayonMessageBroadcaster::didReceive(const PFValue::Dictionary& message, const std::string& source,
                                              const std::string& destination,
                                              const LSKRelayonPrimitives::Responder& responder) {
  auto handlers = handlers_;  // a handler may remove itself
  for (const auto& handler : handlers) {
    if (!handler->canHandleRelayonMessage(message)) continue;
    return handler->handleRelayonMessage(message, source, destination, responder);
  }
  // The responder is empty when the sender expects no reply; such a message is dropped silently.
  if (responder) responder({{LSKRelayonErrorCodeReplyKey, static_cast<std::int64_t>(LSKErrorUnsupported)}});
}
