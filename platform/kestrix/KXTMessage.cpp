/*
 * Turns task messages into frames and back, and user info dictionaries into keyed archives and
 * back. A frame is one type byte, 16 bytes of task UUID, a two-byte name length with the high byte
 * first, the name and the payload. The payload has no length of its own: it is whatever follows
 * the name up to the frame's end.
 */
#include "platform/kestrix/detail/KXTMessage.h"

#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/kestrix/KXTError.h"

namespace kxt_detail {

const char* messageName(MessageType type) {
  switch (type) {
    case MessageType::Hello: return "KXTHelloMessage";
    case MessageType::Welcome: return "KXTWelcomeMessage";
    case MessageType::Request: return "KXTRequestMessage";
    case MessageType::Cancel: return "KXTCancelMessage";
    case MessageType::Progress: return "KXTProgressMessage";
    case MessageType::Result: return "KXTResultMessage";
    case MessageType::Error: return "KXTErrorMessage";
    case MessageType::TaskNotification: return "KXTTaskNotificationMessage";
    case MessageType::SessionNotification: return "KXTNotificationMessage";
    case MessageType::Goodbye: return "KXTGoodbyeMessage";
  }
  return "KXTUnknownMessage";
}

PFData encodeMessage(MessageType type, const PFUUID& task, std::string_view name, Bytes payload) {
  // The length field has two bytes, so a longer name is cut to 65535 bytes; otherwise the stored
  // length would not match the name and the payload would be read from the wrong place.
  const std::size_t nameLength = std::min<std::size_t>(name.size(), 0xFFFF);
  PFData out;
  out.reserve(1 + 16 + 2 + nameLength + payload.size());
  out.push_back(static_cast<std::uint8_t>(type));
  out.insert(out.end(), task.bytes().begin(), task.bytes().end());
  out.push_back(static_cast<std::uint8_t>(nameLength >> 8));
  out.push_back(static_cast<std::uint8_t>(nameLength));
  out.insert(out.end(), name.begin(), name.begin() + nameLength);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::optional<Message> decodeMessage(Bytes frame, PFErrorRef* error) {
  auto fail = [&](std::string text) -> std::optional<Message> {
    PFSetError(error, KXTErrorWithCodeAndUserInfo(KXTErrorMessageFailed, {{PFLocalizedDescriptionKey, std::move(text)}}));
    return std::nullopt;
  };
  // 1 + 16 + 2 bytes make the smallest message, with neither name nor payload; past this check the
  // fixed fields can be read without further tests.
  if (frame.size() < 19) return fail(PFFormat("A frame of %zu bytes is too short for a message.", frame.size()));
  const std::uint8_t type = frame[0];
  // This takes Hello as the lowest type and Goodbye as the highest, so a type added outside that
  // range would be refused here.
  if (type < static_cast<std::uint8_t>(MessageType::Hello) || type > static_cast<std::uint8_t>(MessageType::Goodbye))
    return fail(PFFormat("Unknown message type %u.", static_cast<unsigned>(type)));
  Message message;
  message.type = static_cast<MessageType>(type);
  PFUUID::Bytes bytes;
  std::copy(frame.begin() + 1, frame.begin() + 17, bytes.begin());
  message.task = PFUUID(bytes);
  const std::size_t nameLength = (std::size_t(frame[17]) << 8) | frame[18];
  // Length bytes 01 2C mean a name of 300 bytes, so the frame needs at least 319; at exactly 319
  // the payload is empty.
  if (frame.size() < 19 + nameLength) return fail("A message name runs past the end of its frame.");
  message.name = std::string_view(reinterpret_cast<const char*>(frame.data()) + 19, nameLength);
  message.payload = frame.subspan(19 + nameLength);
  return message;
}

std::optional<PFData> archiveUserInfo(const PFValue::Dictionary& userInfo, PFErrorRef* error) {
  // No entries become no bytes, which unarchiveUserInfo reads back as an empty dictionary. An
  // empty optional would mean failure instead.
  if (userInfo.empty()) return PFData();
  return PFKeyedArchiver::archivedDataWithRootObject(PFValue(userInfo), error);
}

std::optional<PFValue::Dictionary> unarchiveUserInfo(Bytes data, PFErrorRef* error) {
  if (data.empty()) return PFValue::Dictionary();
  // The list is built once, at first use. PFError is added to the plain values because user info
  // can hold an error, as messageError's does.
  static const PFAllowedClasses allowed = [] {
    PFAllowedClasses classes = PFPlainValueClasses();
    classes.push_back("PFError");
    return classes;
  }();
  auto value = PFKeyedUnarchiver::unarchiveValueOfClasses(allowed, data, error);
  if (!value) return std::nullopt;
  if (value->isNull()) return PFValue::Dictionary();
  const auto* dictionary = value->dictionaryValue();
  if (!dictionary) {
    PFSetError(error, KXTErrorWithCodeAndUserInfo(KXTErrorMessageFailed,
                                                  {{PFLocalizedDescriptionKey, "The user info is not a dictionary."}}));
    return std::nullopt;
  }
  return *dictionary;
}

PFErrorRef messageError(MessageType type, const PFErrorRef& underlying) {
  PFValue::Dictionary userInfo{{kKXTErrorMessageNameKey, messageName(type)}};
  if (underlying) userInfo.emplace(PFUnderlyingErrorKey, PFErrorValue(underlying));
  return KXTErrorWithCodeAndUserInfo(KXTErrorMessageFailed, std::move(userInfo));
}

}  // namespace kxt_detail
