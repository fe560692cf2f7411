/*
 * Lets callers work with account names while the wrapped primitives work with relay addresses.
 * Outgoing calls translate both names before forwarding; incoming messages are filtered and their
 * source turned back into a name. Sends and connections that can't be forwarded fail through the
 * main run loop, not inside the call.
 */
#include "platform/lessonarykit/relay/LSKKestrixRelayonPrimitives.h"

#include <utility>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTRelayonTerminalMessage.h"
#include "platform/lessonarykit/relay/LSKConcreteRelayonAddressTranslator.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/relay/LSKRelayonServiceConfiguration.h"

LSKKestrixRelayonPrimitives::LSKKestrixRelayonPrimitives(std::shared_ptr<LSKRelayonPrimitives> relayonPrimitives,
                                                         std::shared_ptr<LSKRelayonAddressTranslator> addressTranslator)
    : primitives_(std::move(relayonPrimitives)),
      translator_(addressTranslator ? std::move(addressTranslator)
                                    : std::make_shared<LSKConcreteRelayonAddressTranslator>()) {}

std::string LSKKestrixRelayonPrimitives::vorelIDForAddress(const std::string& address) {
  const std::string prefix = LSKRelayonVorelIDAddressPrefix;
  // Matches the prefix at the start only; an address without it comes back unchanged.
  return address.rfind(prefix, 0) == 0 ? address.substr(prefix.size()) : address;
}

std::optional<std::string> LSKKestrixRelayonPrimitives::canonicalVorelID(const std::string& vorelID) const {
  auto address = translator_->destinationAddressForVorelID(vorelID);
  if (!address) return std::nullopt;
  return vorelIDForAddress(*address);
}

namespace {
// Posting the block lets a caller on the main thread receive its cancelable before its completion
// runs. That cancelable does nothing, as no relay operation was started.
PFCancelableRef failSoon(std::function<void()> block) {
  PFRunLoop::main().performBlock(std::move(block));
  return PFMakeExplicitCancelable([] {});
}
PFErrorRef noRelayError() { return LSKRelayonServiceConfiguration::noRelayServiceError(); }
}  // namespace

PFCancelableRef LSKKestrixRelayonPrimitives::observeMessagesForVorelID(const std::string& vorelID,
                                                                       MessageHandler handler) {
  auto address = translator_->destinationAddressForVorelID(vorelID);
  // Without primitives or an address the handler is never called, yet the caller still gets a
  // cancelable to hold.
  if (!primitives_ || !address) return PFMakeExplicitCancelable([] {});
  // Captures the handler and the address by value and not this object, so the observer doesn't
  // depend on its lifetime.
  return primitives_->observeIncomingMessages(
      [handler, address = *address](const PFValue::Dictionary& message, const std::string& source,
                                    const std::string& destination, const LSKRelayonPrimitives::Responder&) {
        // The wrapped observer takes no address, so messages for other accounts, and those that
        // aren't terminal messages, are dropped here.
        if (destination != address || !KXTRelayonTerminalMessage::isTerminalMessage(message)) return;
        handler(message, vorelIDForAddress(source));
      });
}

PFCancelableRef LSKKestrixRelayonPrimitives::sendMessage(const PFValue::Dictionary& message,
                                                         const std::string& destinationVorelID,
                                                         const std::string& sourceVorelID, SendCompletion completion) {
  auto destination = translator_->destinationAddressForVorelID(destinationVorelID);
  auto source = translator_->destinationAddressForVorelID(sourceVorelID);
  // Tested before the names, so a missing relay is the error reported even when a name is bad too.
  if (!primitives_) return failSoon([completion] { if (completion) completion(noRelayError()); });
  if (!destination || !source)
    return failSoon([completion, which = destination ? "sourceVorelID" : "destinationVorelID"] {
      if (completion) completion(LSKInvalidParameterError(which));
    });
  // The order turns round here: this method takes the destination first, the wrapped one the
  // source. Both are strings, so the compiler wouldn't notice a swap.
  return primitives_->sendMessage(message, *source, *destination, std::move(completion));
}

PFCancelableRef LSKKestrixRelayonPrimitives::openConnection(const std::string& connectionIdentifier,
                                                            const std::string& sourceVorelID,
                                                            const std::string& destinationVorelID,
                                                            ConnectionCompletion completion) {
  auto destination = translator_->destinationAddressForVorelID(destinationVorelID);
  auto source = translator_->destinationAddressForVorelID(sourceVorelID);
  // The completion is called without a test, so it must be set, whereas sendMessage accepts an
  // empty one. Failure arrives as a null connection with an error.
  if (!primitives_) return failSoon([completion] { completion(nullptr, noRelayError()); });
  if (!destination || !source)
    return failSoon([completion] { completion(nullptr, LSKInvalidParameterError("destinationVorelID")); });
  return primitives_->openConnection(connectionIdentifier, *source, *destination, std::move(completion));
}
