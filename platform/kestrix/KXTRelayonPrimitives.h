#pragma once
// What the relay connection terminal needs of the relay service: messages
// between accounts (Vorel IDs) and the byte stream of a connection that the
// service splices between two accounts. The class-management layer provides
// it (LSKKestrixRelayonPrimitives); tests give their own.
//
// The service authenticates every account: the sender of a message handed to
// a handler here is the account the service vouches for, never a claim of the
// message. All calls and handlers run on the main thread; completions and
// handlers never run within the call that starts them.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"
#include "platform/kestrix/KXTTransport.h"

class KXTRelayonPrimitives {
 public:
  using MessageHandler = std::function<void(const PFValue::Dictionary& message, const std::string& senderVorelID)>;
  using SendCompletion = std::function<void(PFErrorRef error)>;
  // The connection's frames, both ways, once both accounts have joined it.
  using ConnectionCompletion = std::function<void(KXTTransportRef transport, PFErrorRef error)>;

  virtual ~KXTRelayonPrimitives() = default;

  // The one spelling of an account that the service compares ("Ann@X " and
  // "ann@x" are one account), or nothing for text that is no account.
  virtual std::optional<std::string> canonicalVorelID(const std::string& vorelID) const = 0;

  // Delivers the messages that reach `vorelID` (this process's own account)
  // until the handle is cancelled or released.
  virtual PFCancelableRef observeMessagesForVorelID(const std::string& vorelID, MessageHandler handler) = 0;

  // Sends `message` from `sourceVorelID` to `destinationVorelID`; the
  // completion tells whether the service took it (not whether the peer read
  // it). Cancelling the handle only drops the completion.
  virtual PFCancelableRef sendMessage(const PFValue::Dictionary& message, const std::string& destinationVorelID,
                                      const std::string& sourceVorelID, SendCompletion completion) = 0;

  // Joins the connection `connectionIdentifier` between `sourceVorelID` and
  // `destinationVorelID`; both sides must join with the same identifier. The
  // completion gets the spliced connection, or an error when the peer does not
  // join in time or the service refuses. Cancelling the handle abandons it.
  virtual PFCancelableRef openConnection(const std::string& connectionIdentifier, const std::string& sourceVorelID,
                                         const std::string& destinationVorelID, ConnectionCompletion completion) = 0;
};
