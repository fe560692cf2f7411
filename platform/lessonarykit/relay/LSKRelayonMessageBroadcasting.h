#pragma once
// Hands the relay messages that reach this computer's account to the
// handlers that know their kind (LSKRelayonMessageHandling), one handler per
// message: the first added that can handle it. A message that expects a
// reply and that no handler takes is answered {"errorCode": 112} at once, so
// its sender need not wait for a time-out.

#include <memory>
#include <string>

#include "platform/foundation/PFValue.h"
#include "platform/lessonarykit/relay/LSKRelayonPrimitives.h"

class LSKRelayonMessageHandling {
 public:
  virtual ~LSKRelayonMessageHandling() = default;
  virtual bool canHandleRelayonMessage(const PFValue::Dictionary& message) const = 0;
  // `sourceAddress` is the account the relay service authenticated.
  virtual void handleRelayonMessage(const PFValue::Dictionary& message, const std::string& sourceAddress,
                                    const std::string& destinationAddress,
                                    const LSKRelayonPrimitives::Responder& responder) = 0;
};

class LSKRelayonMessageBroadcasting {
 public:
  virtual ~LSKRelayonMessageBroadcasting() = default;
  // Handlers are held strongly until removed.
  virtual void addHandler(const std::shared_ptr<LSKRelayonMessageHandling>& handler) = 0;
  virtual void removeHandler(const std::shared_ptr<LSKRelayonMessageHandling>& handler) = 0;
};
