#pragma once
// The relay primitives the task framework's connection terminal uses, over
// the class-management layer's (by relay address) and an address
// translator: accounts become addresses ("vorelid:" + the account), and only
// the terminal's own messages reach the terminal.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTRelayonPrimitives.h"
#include "platform/lessonarykit/relay/LSKRelayonAddressTranslator.h"
#include "platform/lessonarykit/relay/LSKRelayonPrimitives.h"

class LSKKestrixRelayonPrimitives : public PFObject, public KXTRelayonPrimitives {
 public:
  // initWithRelayonPrimitives:addressTranslator:
  LSKKestrixRelayonPrimitives(std::shared_ptr<LSKRelayonPrimitives> relayonPrimitives,
                              std::shared_ptr<LSKRelayonAddressTranslator> addressTranslator);

  const std::shared_ptr<LSKRelayonPrimitives>& relayonPrimitives() const { return primitives_; }

  // The account of an address ("vorelid:ann@x" gives "ann@x").
  static std::string vorelIDForAddress(const std::string& address);

  std::optional<std::string> canonicalVorelID(const std::string& vorelID) const override;
  PFCancelableRef observeMessagesForVorelID(const std::string& vorelID, MessageHandler handler) override;
  PFCancelableRef sendMessage(const PFValue::Dictionary& message, const std::string& destinationVorelID,
                              const std::string& sourceVorelID, SendCompletion completion) override;
  PFCancelableRef openConnection(const std::string& connectionIdentifier, const std::string& sourceVorelID,
                                 const std::string& destinationVorelID, ConnectionCompletion completion) override;

 private:
  std::shared_ptr<LSKRelayonPrimitives> primitives_;
  std::shared_ptr<LSKRelayonAddressTranslator> translator_;
};
