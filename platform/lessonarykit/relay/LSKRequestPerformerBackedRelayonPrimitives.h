#pragma once
// The relay primitives over a helper that holds the connection to the relay
// service (the student daemon of this computer, or a student's device over
// its connection): each call becomes a relay request (LSKRelayonRequests.h)
// performed on the queue. Observing keeps one observe request running,
// started again after it ends for a reason other than the handle's
// cancellation: 5 seconds later, doubling while it keeps ending without a
// message, up to 5 minutes. Connections are spliced by this computer itself
// (LSKRelayonPrimitives's default), since a helper cannot hand a connection
// over; setConnectionPrimitives names others. Main thread.

#include <memory>

#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/relay/LSKRelayonPrimitives.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class LSKRequestPerformerBackedRelayonPrimitives : public PFObject, public LSKRelayonPrimitives {
 public:
  // initWithRequestPerformer:operationQueue:
  LSKRequestPerformerBackedRelayonPrimitives(std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer,
                                             std::shared_ptr<KXTOperationQueue> operationQueue);

  const std::shared_ptr<LSKRequestPerformingProtocol>& requestPerformer() const { return performer_; }
  const std::shared_ptr<KXTOperationQueue>& operationQueue() const { return queue_; }
  void setConnectionPrimitives(std::shared_ptr<LSKRelayonPrimitives> primitives) {
    connectionPrimitives_ = std::move(primitives);
  }

  LSKCancelableRef sendMessageWithReply(const PFValue::Dictionary& message, const std::string& sourceAddress,
                                        const std::string& destinationAddress, ReplyHandler replyHandler) override;
  LSKCancelableRef sendMessage(const PFValue::Dictionary& message, const std::string& sourceAddress,
                               const std::string& destinationAddress, SendCompletion completion) override;
  LSKCancelableRef observeIncomingMessages(IncomingMessageHandler handler) override;
  LSKCancelableRef openConnection(const std::string& connectionIdentifier, const std::string& sourceAddress,
                                  const std::string& destinationAddress, ConnectionCompletion completion) override;

  class Observation;

 private:
  LSKCancelableRef perform(const PFValue::Dictionary& message, const std::string& sourceAddress,
                           const std::string& destinationAddress, bool expectsReply,
                           std::optional<std::string> replyIdentifier, ReplyHandler handler);

  std::shared_ptr<LSKRequestPerformingProtocol> performer_;
  std::shared_ptr<KXTOperationQueue> queue_;
  std::shared_ptr<LSKRelayonPrimitives> connectionPrimitives_;
};
