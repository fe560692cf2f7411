#pragma once
// The smallest relay message: a word for the peer ("flush" asks the
// student's device to clear the way for the teacher; "remote-flush" is what
// a device sends the teacher when asked to over its connection). Dictionary
// form {"messageType": "yo", "message": text}.

#include <memory>
#include <string>

#include "platform/lessonarykit/relay/LSKRelayonMessage.h"

inline constexpr const char* LSKYoRelayonMessageType = "yo";

class LSKYoRelayonMessage : public LSKRelayonMessage {
 public:
  // initWithMessage:
  explicit LSKYoRelayonMessage(std::string message) : message_(std::move(message)) {}
  // Nothing unless the dictionary is a yo message with a text of at most 1 KiB.
  static std::shared_ptr<LSKYoRelayonMessage> instanceWithDictionary(const PFValue::Dictionary& dictionary);

  const std::string& message() const { return message_; }
  std::string messageType() const override { return LSKYoRelayonMessageType; }
  PFValue::Dictionary dictionaryValue() const override;
  std::string description() const override;

 private:
  std::string message_;
};
