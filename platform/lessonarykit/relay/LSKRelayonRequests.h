#pragma once
// The relay requests a helper serves for the one that holds no connection to
// the relay service of its own: the student daemon of this computer for the
// teacher daemon, or a student's device for the teacher over its
// connection (LSKRequestPerformerBackedRelayonPrimitives asks,
// LSKRelayonRequestService serves).
//
// - LSKRelayonSendMessageRequest: sends `message` from `sourceAddress` (the
//   helper's own account; the relay service refuses any other) to
//   `destinationAddress`; with `expectsReply` the result carries the peer's
//   reply; with `replyIdentifier` it answers a message the helper delivered.
// - LSKRelayonObserveMessagesRequest: runs until cancelled and posts
//   LSKRelayonDidReceiveMessageNotificationName for each message that reaches
//   the helper's account, with "message", "sourceAddress",
//   "destinationAddress" and, for one that expects a reply, "replyIdentifier".

#include <optional>
#include <string>

#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFValue.h"
#include "platform/kestrix/KXTTaskRequest.h"
#include "platform/kestrix/KXTTaskResultObject.h"

inline constexpr const char* LSKRelayonDidReceiveMessageNotificationName = "LSKRelayonDidReceiveMessage";
inline constexpr const char* LSKRelayonMessageUserInfoKey = "message";
inline constexpr const char* LSKRelayonSourceAddressUserInfoKey = "sourceAddress";
inline constexpr const char* LSKRelayonDestinationAddressUserInfoKey = "destinationAddress";
inline constexpr const char* LSKRelayonReplyIdentifierUserInfoKey = "replyIdentifier";

class LSKRelayonSendMessageRequest : public KXTTaskRequest {
 public:
  LSKRelayonSendMessageRequest() = default;
  PF_CODED_FIELDS(LSKRelayonSendMessageRequest)
  std::string whitelistedClassForResultObject() const override { return "LSKRelayonSendMessageResultObject"; }

  const std::optional<PFValue::Dictionary>& message() const { return message_; }
  void setMessage(std::optional<PFValue::Dictionary> message) { message_ = std::move(message); }
  const std::optional<std::string>& sourceAddress() const { return sourceAddress_; }
  void setSourceAddress(std::optional<std::string> address) { sourceAddress_ = std::move(address); }
  const std::optional<std::string>& destinationAddress() const { return destinationAddress_; }
  void setDestinationAddress(std::optional<std::string> address) { destinationAddress_ = std::move(address); }
  bool expectsReply() const { return expectsReply_; }
  void setExpectsReply(bool expectsReply) { expectsReply_ = expectsReply; }
  const std::optional<std::string>& replyIdentifier() const { return replyIdentifier_; }
  void setReplyIdentifier(std::optional<std::string> identifier) { replyIdentifier_ = std::move(identifier); }

 private:
  std::optional<PFValue::Dictionary> message_;
  std::optional<std::string> sourceAddress_;
  std::optional<std::string> destinationAddress_;
  bool expectsReply_ = false;
  std::optional<std::string> replyIdentifier_;
};

class LSKRelayonSendMessageResultObject : public KXTTaskResultObject {
 public:
  LSKRelayonSendMessageResultObject() = default;
  PF_CODED_FIELDS(LSKRelayonSendMessageResultObject)

  const std::optional<PFValue::Dictionary>& reply() const { return reply_; }
  void setReply(std::optional<PFValue::Dictionary> reply) { reply_ = std::move(reply); }

 private:
  std::optional<PFValue::Dictionary> reply_;
};

class LSKRelayonObserveMessagesRequest : public KXTTaskRequest {
 public:
  LSKRelayonObserveMessagesRequest() = default;
  explicit LSKRelayonObserveMessagesRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
  void encodeWithCoder(PFCoder& coder) const override;
  bool handlesNotifications() const override { return true; }
};
