#pragma once
// The relay service as the class-management layer uses it: a message from
// one relay address to another, answered by the peer. The relay service is
// not on this computer; callers get an implementation injected (none means
// there is no relay), and tests inject a fake.

#include <functional>
#include <string>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"
#include "platform/lessonarykit/LSKCancelable.h"

class LSKRelayonPrimitives {
 public:
  // The peer's reply, or the reason there is none.
  using ReplyHandler = std::function<void(const PFValue::Dictionary& reply, PFErrorRef error)>;

  virtual ~LSKRelayonPrimitives() = default;

  // Sends `message` from `sourceAddress` to `destinationAddress` and calls
  // `replyHandler` once, on the main thread and never within this call.
  // Cancelling the handle stops the wait: the handler is then not called.
  virtual LSKCancelableRef sendMessageWithReply(const PFValue::Dictionary& message, const std::string& sourceAddress,
                                                const std::string& destinationAddress, ReplyHandler replyHandler) = 0;
};
