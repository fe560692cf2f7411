/*
 * Declares a broadcaster that shares one observation of the relay among its handlers and ends it
 * on destruction at the latest.
 */
#pragma once
// The relay message broadcaster over relay primitives: observes the
// primitives' incoming messages while it has handlers. Main thread.

#include <memory>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/relay/LSKRelayonMessageBroadcasting.h"

inline constexpr const char* LSKRelayonErrorCodeReplyKey = "errorCode";

class LSKRelayonMessageBroadcaster : public PFObject, public LSKRelayonMessageBroadcasting {
 public:
  // initWithRelayonPrimitives:
  explicit LSKRelayonMessageBroadcaster(std::shared_ptr<LSKRelayonPrimitives> relayonPrimitives);
  ~LSKRelayonMessageBroadcaster() override;

  void addHandler(const std::shared_ptr<LSKRelayonMessageHandling>& handler) override;
  void removeHandler(const std::shared_ptr<LSKRelayonMessageHandling>& handler) override;
  std::size_t handlerCount() const { return handlers_.size(); }

 private:
  void didReceive(const PFValue::Dictionary& message, const std::string& source, const std::string& destination,
                  const LSKRelayonPrimitives::Responder& responder);

  std::shared_ptr<LSKRelayonPrimitives> primitives_;
  // In order of adding, which is also the order of precedence, and without duplicates.
  std::vector<std::shared_ptr<LSKRelayonMessageHandling>> handlers_;
  // Null while there are no handlers. addHandler() takes a non-null value to mean that messages
  // are already being observed.
  LSKCancelableRef observation_;
};
