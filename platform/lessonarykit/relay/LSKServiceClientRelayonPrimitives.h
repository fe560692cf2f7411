#pragma once
// The relay primitives over this computer's own connection to the relay
// service (LSKRelayonServiceClient). A message travels inside an envelope
// {"LSKRelayonPayload": message, "LSKRelayonRequestIdentifier"?: id} and a
// reply as {"LSKRelayonPayload": reply, "LSKRelayonReplyTo": id}; a reply is
// taken only from the account the request went to. Waiting for replies is
// bounded (kMaximumPendingReplies, replyTimeout: LSK 32).

#include <map>
#include <memory>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/relay/LSKRelayonPrimitives.h"
#include "platform/lessonarykit/relay/LSKRelayonServiceClient.h"

inline constexpr const char* LSKRelayonPayloadKey = "LSKRelayonPayload";
inline constexpr const char* LSKRelayonRequestIdentifierKey = "LSKRelayonRequestIdentifier";
inline constexpr const char* LSKRelayonReplyToKey = "LSKRelayonReplyTo";

class LSKServiceClientRelayonPrimitives : public PFObject, public LSKRelayonPrimitives {
 public:
  static constexpr std::size_t kMaximumPendingReplies = 256;

  explicit LSKServiceClientRelayonPrimitives(std::shared_ptr<LSKRelayonServiceClient> client);
  ~LSKServiceClientRelayonPrimitives() override;

  const std::shared_ptr<LSKRelayonServiceClient>& client() const { return client_; }
  double replyTimeout() const { return replyTimeout_; }
  void setReplyTimeout(double seconds) { replyTimeout_ = seconds; }

  LSKCancelableRef sendMessageWithReply(const PFValue::Dictionary& message, const std::string& sourceAddress,
                                        const std::string& destinationAddress, ReplyHandler replyHandler) override;
  LSKCancelableRef sendMessage(const PFValue::Dictionary& message, const std::string& sourceAddress,
                               const std::string& destinationAddress, SendCompletion completion) override;
  LSKCancelableRef observeIncomingMessages(IncomingMessageHandler handler) override;
  LSKCancelableRef openConnection(const std::string& connectionIdentifier, const std::string& sourceAddress,
                                  const std::string& destinationAddress, ConnectionCompletion completion) override;

 private:
  struct Pending {
    std::string destination;
    ReplyHandler handler;
    PFCancelableRef timer;
  };
  void ensureReplyObservation();
  void didReceive(const std::string& from, const std::string& to, const PFValue::Dictionary& body);
  void finishPending(const std::string& identifier, const PFValue::Dictionary& reply, PFErrorRef error);

  std::shared_ptr<LSKRelayonServiceClient> client_;
  double replyTimeout_ = 120.0;
  PFCancelableRef replyObservation_;
  std::map<std::string, Pending> pending_;
};
