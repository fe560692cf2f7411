// Feeds arbitrary frames to the task framework's message reader (which reads
// the message where it lies in the frame) and the payload to the decoder
// each kind of message gets on either side of a connection.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/kestrix/KXTTaskProgress.h"
#include "platform/kestrix/KXTTaskRequest.h"
#include "platform/kestrix/detail/KXTMessage.h"

using kxt_detail::MessageType;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  // Exactly as long as the input, so that a read past a frame is caught.
  const PFData frame(bytes, bytes + size);
  PFErrorRef error;
  auto message = kxt_detail::decodeMessage(frame, &error);
  if (message.has_value() == (error != nullptr)) std::abort();
  if (!message) return 0;
  const auto* begin = frame.data();
  const auto* end = begin + frame.size();
  if (message->payload.data() < begin || message->payload.data() + message->payload.size() > end) std::abort();
  if (message->name.data() < reinterpret_cast<const char*>(begin) ||
      message->name.data() + message->name.size() > reinterpret_cast<const char*>(end))
    std::abort();
  error = nullptr;
  switch (message->type) {
    case MessageType::Hello:
    case MessageType::Welcome:
    case MessageType::TaskNotification:
    case MessageType::SessionNotification: {
      auto info = kxt_detail::unarchiveUserInfo(message->payload, &error);
      if (info.has_value() == (error != nullptr)) std::abort();
      break;
    }
    // An archive whose root is nil reads as nothing without an error; the
    // session and the client take nothing for an unreadable message.
    case MessageType::Request:
      PFKeyedUnarchiver::unarchiveObjectOfClass<KXTTaskRequest>(message->payload, &error);
      break;
    case MessageType::Progress:
      PFKeyedUnarchiver::unarchiveObjectOfClass<KXTTaskProgress>(message->payload, &error);
      break;
    case MessageType::Error:
    case MessageType::Goodbye:
      if (!message->payload.empty())
        PFKeyedUnarchiver::unarchiveObjectOfClass<PFError>(message->payload, &error);
      break;
    case MessageType::Result:
    case MessageType::Cancel: break;
  }
  return 0;
}
