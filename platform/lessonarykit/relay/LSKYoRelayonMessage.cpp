/*
 * Reads and writes the yo message, and reads the type text that tells relay messages apart.
 * Reading checks the type first, then the text and its length, and gives null on any mismatch.
 */
#include "platform/lessonarykit/relay/LSKYoRelayonMessage.h"

#include "platform/foundation/PFFormat.h"

namespace {
constexpr const char* kMessageKey = "message";
constexpr std::size_t kMaximumMessageLength = 1024;
}  // namespace

// A missing type and one that is not text both give the empty string, which matches no yo message.
std::string LSKRelayonMessage::messageTypeOfDictionary(const PFValue::Dictionary& dictionary) {
  auto it = dictionary.find(LSKRelayonMessageTypeKey);
  const std::string* type = it == dictionary.end() ? nullptr : it->second.stringValue();
  return type ? *type : std::string();
}

std::shared_ptr<LSKYoRelayonMessage> LSKYoRelayonMessage::instanceWithDictionary(const PFValue::Dictionary& dictionary) {
  if (messageTypeOfDictionary(dictionary) != LSKYoRelayonMessageType) return nullptr;
  auto it = dictionary.find(kMessageKey);
  const std::string* text = it == dictionary.end() ? nullptr : it->second.stringValue();
  // The limit counts bytes and is inclusive: 1024 pass, 1025 do not. An empty text is accepted.
  if (!text || text->size() > kMaximumMessageLength) return nullptr;
  return std::make_shared<LSKYoRelayonMessage>(*text);
}

PFValue::Dictionary LSKYoRelayonMessage::dictionaryValue() const {
  return {{LSKRelayonMessageTypeKey, LSKYoRelayonMessageType}, {kMessageKey, message_}};
}

std::string LSKYoRelayonMessage::description() const {
  return PFFormat("<%@: %p { message = %@ }>", className(), static_cast<const void*>(this), message_);
}
