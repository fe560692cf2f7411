/*
 * Checks and translates the two ends of a message, then passes its dictionary to the relay
 * primitives in one of two ways, chosen by the options. Failures found before sending are reported
 * through the completion on a later turn of the main run loop, like the results of a send, so
 * callers have one path to handle.
 */
#include "platform/lessonarykit/relay/LSKRelayonMessageCannon.h"

#include <utility>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/lessonarykit/relay/LSKConcreteRelayonAddressTranslator.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/relay/LSKRelayonServiceConfiguration.h"

LSKRelayonMessageCannon::LSKRelayonMessageCannon(std::shared_ptr<LSKRelayonPrimitives> relayonPrimitives,
                                                 std::shared_ptr<LSKRelayonAddressTranslator> addressTranslator)
    : primitives_(std::move(relayonPrimitives)),
      translator_(addressTranslator ? std::move(addressTranslator)
                                    : std::make_shared<LSKConcreteRelayonAddressTranslator>()) {}

LSKCancelableRef LSKRelayonMessageCannon::sendRelayonMessageDestinationAddressSourceVorelIDOptionsCompletion(
    const LSKRelayonMessageRef& message, const std::string& destinationAddress, const std::string& sourceVorelID,
    const std::shared_ptr<LSKRelayonMessageOptions>& options, Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(message != nullptr);
  // Moves the caller's completion out through a reference, so it may be used once at most; the
  // callers below return straight after it.
  auto failSoon = [&completion](PFErrorRef error) {
    PFRunLoop::main().performBlock([completion = std::move(completion), error] {
      if (completion) completion(error);
    });
    return PFMakeExplicitCancelable([] {});
  };
  if (!primitives_) return failSoon(LSKRelayonServiceConfiguration::noRelayServiceError());
  std::optional<std::string> destination;
  // Tests for the prefix at the very start. "vorelid:ann@x" is cut to "ann@x" and translated like
  // a bare account, so both forms pass the same account check.
  if (destinationAddress.rfind(LSKRelayonVorelIDAddressPrefix, 0) == 0)
    destination = translator_->destinationAddressForVorelID(destinationAddress.substr(
        std::char_traits<char>::length(LSKRelayonVorelIDAddressPrefix)));
  else
    destination = translator_->destinationAddressForVorelID(destinationAddress);
  if (!destination) return failSoon(LSKInvalidParameterError("destinationAddress"));
  auto source = translator_->destinationAddressForVorelID(sourceVorelID);
  if (!source) return failSoon(LSKInvalidParameterError("sourceVorelID"));

  // Null options mean the default, which is waiting for the reply.
  if (options && options->fireAndForget())
    return primitives_->sendMessage(message->dictionaryValue(), *source, *destination, std::move(completion));
  // The content of the reply is dropped; the completion learns just whether one came.
  return primitives_->sendMessageWithReply(message->dictionaryValue(), *source, *destination,
                                           [completion = std::move(completion)](const PFValue::Dictionary&,
                                                                                PFErrorRef error) {
                                             if (completion) completion(error);
                                           });
}
