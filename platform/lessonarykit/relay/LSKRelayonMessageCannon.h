#pragma once
// Sends one relay message and reports how it went. The destination may be
// given as a relay address or as an account (turned into its address); the
// source is the sending account, which the relay service checks.
//
// The completion runs once on the main thread, on a later turn: with
// fire-and-forget once the relay service took the message, otherwise once
// the peer replied; with LSK 39 when there are no relay primitives, LSK 2
// naming "destinationAddress" or "sourceVorelID" for one that is no account.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/LSKCancelable.h"
#include "platform/lessonarykit/relay/LSKRelayonAddressTranslator.h"
#include "platform/lessonarykit/relay/LSKRelayonMessage.h"
#include "platform/lessonarykit/relay/LSKRelayonMessageOptions.h"
#include "platform/lessonarykit/relay/LSKRelayonPrimitives.h"

class LSKRelayonMessageCannon : public PFObject {
 public:
  using Completion = std::function<void(PFErrorRef error)>;

  // initWithRelayonPrimitives:
  explicit LSKRelayonMessageCannon(std::shared_ptr<LSKRelayonPrimitives> relayonPrimitives,
                                   std::shared_ptr<LSKRelayonAddressTranslator> addressTranslator = nullptr);

  const std::shared_ptr<LSKRelayonPrimitives>& relayonPrimitives() const { return primitives_; }

  // sendRelayonMessage:destinationAddress:sourceVorelID:options:completion:
  LSKCancelableRef sendRelayonMessageDestinationAddressSourceVorelIDOptionsCompletion(
      const LSKRelayonMessageRef& message, const std::string& destinationAddress, const std::string& sourceVorelID,
      const std::shared_ptr<LSKRelayonMessageOptions>& options, Completion completion);

 private:
  std::shared_ptr<LSKRelayonPrimitives> primitives_;
  std::shared_ptr<LSKRelayonAddressTranslator> translator_;
};
