#pragma once
// The relay service as the class-management layer uses it, by relay address
// ("vorelid:..."): messages from one account to another (answered by the
// peer, or not), the messages that reach this computer's account, and the
// connections the service splices between two accounts. Callers get an
// implementation injected (none means there is no relay): the one over this
// computer's own connection to the service (LSKServiceClientRelayonPrimitives),
// the one over a helper that holds it (LSKRequestPerformerBackedRelayonPrimitives),
// or a test's fake.
//
// The service authenticates the sender of every message; a source address
// given here is checked by it, never trusted.

#include <functional>
#include <string>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"
#include "platform/kestrix/KXTTransport.h"
#include "platform/lessonarykit/LSKCancelable.h"

class LSKRelayonPrimitives {
 public:
  // The peer's reply, or the reason there is none.
  using ReplyHandler = std::function<void(const PFValue::Dictionary& reply, PFErrorRef error)>;
  // Whether the relay service took the message.
  using SendCompletion = std::function<void(PFErrorRef error)>;
  // Answers an incoming message; empty when its sender expects no reply.
  using Responder = std::function<void(const PFValue::Dictionary& reply)>;
  using IncomingMessageHandler =
      std::function<void(const PFValue::Dictionary& message, const std::string& sourceAddress,
                         const std::string& destinationAddress, Responder responder)>;
  using ConnectionCompletion = std::function<void(KXTTransportRef transport, PFErrorRef error)>;

  virtual ~LSKRelayonPrimitives() = default;

  // Sends `message` from `sourceAddress` to `destinationAddress` and calls
  // `replyHandler` once, on the main thread and never within this call.
  // Cancelling the handle stops the wait: the handler is then not called.
  virtual LSKCancelableRef sendMessageWithReply(const PFValue::Dictionary& message, const std::string& sourceAddress,
                                                const std::string& destinationAddress, ReplyHandler replyHandler) = 0;

  // Sends `message` without waiting for a reply. The default, for primitives
  // that only ask and wait, fails with LSK error 112 on a later turn.
  virtual LSKCancelableRef sendMessage(const PFValue::Dictionary& message, const std::string& sourceAddress,
                                       const std::string& destinationAddress, SendCompletion completion);
  // Delivers the messages that reach this computer's account, from the
  // address the service authenticated, until the handle is cancelled or
  // released. The default delivers nothing.
  virtual LSKCancelableRef observeIncomingMessages(IncomingMessageHandler handler);
  // Joins the connection `connectionIdentifier` between the two addresses
  // (both sides join with the same identifier); the completion gets the
  // spliced frames or an error. The default uses this computer's own
  // connection to the service (the setting), and fails with LSK error 39
  // when there is none.
  virtual LSKCancelableRef openConnection(const std::string& connectionIdentifier, const std::string& sourceAddress,
                                          const std::string& destinationAddress, ConnectionCompletion completion);
};
