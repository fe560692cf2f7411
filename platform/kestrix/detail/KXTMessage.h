#pragma once
// The wire form of one frame between a task client and a task session:
//   type (1 byte) | task UUID (16 bytes, zero for session-level messages) |
//   name length (2 bytes, big-endian) | name (UTF-8) | payload (the rest)
// The payload is a keyed archive (or empty) whose root depends on the type.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFUUID.h"
#include "platform/foundation/PFValue.h"

namespace kxt_detail {

enum class MessageType : std::uint8_t {
  Hello = 1,                // client -> server: user info (dictionary)
  Welcome = 2,              // server -> client: server user info (dictionary)
  Request = 3,              // client -> server: the request object
  Cancel = 4,               // client -> server: no payload
  Progress = 5,             // server -> client: KXTTaskProgress
  Result = 6,               // server -> client: the result object, or empty for none
  Error = 7,                // server -> client: PFError
  TaskNotification = 8,     // both ways: name, user info (dictionary)
  SessionNotification = 9,  // server -> client: name, user info (dictionary)
  Goodbye = 10,             // either way before closing: PFError, or empty
};

// The names that errors about a message carry under kKXTErrorMessageNameKey.
const char* messageName(MessageType type);

using Bytes = std::span<const std::uint8_t>;

// A message read in place: name and payload point into the frame, so they
// are valid only as long as it is.
struct Message {
  MessageType type = MessageType::Hello;
  PFUUID task;
  std::string_view name;
  Bytes payload;
};

PFData encodeMessage(MessageType type, const PFUUID& task, std::string_view name, Bytes payload);
// Nothing (with an error) for a frame that is not a message.
std::optional<Message> decodeMessage(Bytes frame, PFErrorRef* error);

// User info of hellos and notifications: plain values and errors.
std::optional<PFData> archiveUserInfo(const PFValue::Dictionary& userInfo, PFErrorRef* error);
std::optional<PFValue::Dictionary> unarchiveUserInfo(Bytes data, PFErrorRef* error);

// Error 302 naming the message that failed, with the reason underneath.
PFErrorRef messageError(MessageType type, const PFErrorRef& underlying);

}  // namespace kxt_detail
