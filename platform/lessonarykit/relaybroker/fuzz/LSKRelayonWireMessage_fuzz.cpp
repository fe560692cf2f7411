// Feeds arbitrary bytes to the relay wire reader, and what it reads as a
// message body to the readers of the messages that travel inside: the
// terminal's, the class-session invitation, the yo message and the
// certificate answer. Whatever is read must write again and read back alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/kestrix/KXTRelayonTerminalMessage.h"
#include "platform/lessonarykit/requests/LSKCertificatesRequestResult.h"
#include "platform/lessonarykit/relay/LSKRelayonWireMessage.h"
#include "platform/lessonarykit/relay/LSKServiceClientRelayonPrimitives.h"
#include "platform/lessonarykit/relay/LSKVSMClassSessionInvitation.h"
#include "platform/lessonarykit/relay/LSKYoRelayonMessage.h"

namespace {
void readBody(const PFValue::Dictionary& body) {
  const PFValue::Dictionary* payload = &body;
  if (auto it = body.find(LSKRelayonPayloadKey); it != body.end() && it->second.dictionaryValue())
    payload = it->second.dictionaryValue();
  if (auto terminal = KXTRelayonTerminalMessage::messageWithDictionary(*payload)) {
    auto again = KXTRelayonTerminalMessage::messageWithDictionary(terminal->dictionaryValue());
    if (!again || again->kind != terminal->kind || again->invitationIdentifier != terminal->invitationIdentifier)
      std::abort();
    if (auto invitation = LSKVSMClassSessionInvitation::instanceWithDictionary(terminal->userInfo)) {
      auto back = LSKVSMClassSessionInvitation::instanceWithDictionary(invitation->dictionaryValue());
      if (!back || !back->isEqual(*invitation)) std::abort();
    }
  }
  if (auto yo = LSKYoRelayonMessage::instanceWithDictionary(*payload))
    if (!LSKYoRelayonMessage::instanceWithDictionary(yo->dictionaryValue())) std::abort();
  if (auto result = LSKCertificatesRequestResult::resultWithDictionary(*payload)) {
    auto back = LSKCertificatesRequestResult::resultWithDictionary(result->dictionaryValue());
    if (!back || back->isValid() != result->isValid() || back->certificateDatas() != result->certificateDatas())
      std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  PFData frame(bytes, bytes + size);
  auto message = LSKRelayonWireMessage::messageWithFrameData(frame);
  if (!message) return 0;
  auto written = message->frameData();
  if (!written) std::abort();
  // Written once, a message reads back as the same bytes (dates, which the
  // writer keeps to the second, may move only on the first write).
  auto again = LSKRelayonWireMessage::messageWithFrameData(*written);
  if (!again || again->type != message->type) std::abort();
  auto rewritten = again->frameData();
  if (!rewritten || *rewritten != *written) std::abort();
  readBody(message->body);
  return 0;
}
