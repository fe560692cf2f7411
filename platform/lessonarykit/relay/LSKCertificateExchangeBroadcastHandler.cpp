/*
 * Answers certificate requests by passing them through checks in a fixed order: the teacher's
 * address, the sender, the fields, a live delegate. Only then is the delegate asked,
 * synchronously, and its result or error becomes the reply. A request refused on the way gets the
 * invalid result, so the sender hears back whenever a responder was given.
 */
#include "platform/lessonarykit/relay/LSKCertificateExchangeBroadcastHandler.h"

#include "platform/foundation/PFLogger.h"
#include "platform/lessonarykit/relay/LSKConcreteRelayonAddressTranslator.h"
#include "platform/lessonarykit/relay/LSKKestrixRelayonPrimitives.h"
#include "platform/lessonarykit/relay/LSKPrimitiveBackedCertificateConduit.h"
#include "platform/lessonarykit/relay/LSKRelayonMessage.h"
#include "platform/lessonarykit/relay/LSKRelayonMessageBroadcaster.h"

namespace {
const PFLogger& certificateExchangeBroadcastHandlerLogger() {
  static const PFLogger log("LessonaryKit", "Relayon");
  return log;
}
constexpr std::size_t kMaximumTextLength = 256;
constexpr std::size_t kMaximumCertificateBytes = 64u * 1024u;

// A missing key, a value that isn't a string, an empty text and one over 256 bytes all give null,
// so callers need a single test.
const std::string* shortString(const PFValue::Dictionary& d, const char* key) {
  auto it = d.find(key);
  const std::string* s = it == d.end() ? nullptr : it->second.stringValue();
  return s && !s->empty() && s->size() <= kMaximumTextLength ? s : nullptr;
}
// Zero is a valid role, so absence needs the optional. The range is checked before the cast
// because long has only 32 bits on some platforms: 1000 passes, 1001 does not.
std::optional<long> role(const PFValue::Dictionary& d, const char* key) {
  auto it = d.find(key);
  if (it == d.end() || !it->second.isInteger()) return std::nullopt;
  auto n = it->second.integerValue();
  if (!n || *n < 0 || *n > 1000) return std::nullopt;
  return static_cast<long>(*n);
}
}  // namespace

LSKCertificateExchangeBroadcastHandler::LSKCertificateExchangeBroadcastHandler(
    std::shared_ptr<LSKRelayonPrimitives> relayonPrimitives, VorelIDProvider vorelIDProvider)
    : primitives_(std::move(relayonPrimitives)), vorelIDProvider_(std::move(vorelIDProvider)) {}

bool LSKCertificateExchangeBroadcastHandler::canHandleRelayonMessage(const PFValue::Dictionary& message) const {
  // Looks at the type alone. A malformed request is still taken here, so that handleRelayonMessage
  // can answer it with a refusal.
  return LSKRelayonMessage::messageTypeOfDictionary(message) == LSKCertificateConduitRequestMessageType;
}

void LSKCertificateExchangeBroadcastHandler::handleRelayonMessage(const PFValue::Dictionary& message,
                                                                  const std::string& sourceAddress,
                                                                  const std::string& destinationAddress,
                                                                  const LSKRelayonPrimitives::Responder& responder) {
  // Holds the responder by reference, so it must not outlive this call.
  auto answer = [&responder](const LSKCertificatesRequestResultRef& result) {
    if (responder) responder(result->dictionaryValue());
  };
  // Only requests to the teacher's own account are the teacher's to serve.
  LSKConcreteRelayonAddressTranslator translator;
  // Asked for each message, as the account may change between two. A missing provider and an
  // unknown account both leave no teacher address, and the request is refused.
  auto teacher = vorelIDProvider_ ? vorelIDProvider_() : std::nullopt;
  auto teacherAddress = teacher ? translator.destinationAddressForVorelID(*teacher) : std::nullopt;
  if (!teacherAddress || *teacherAddress != destinationAddress) return answer(LSKCertificatesRequestResult::invalidResult());

  const std::string requester = LSKKestrixRelayonPrimitives::vorelIDForAddress(sourceAddress);
  // The field may be left out. When present it goes through the translator first, so a difference
  // in case alone is no mismatch, while a value that isn't a string or has no address is refused.
  if (auto claimed = message.find(LSKCertificateExchangeRequesterKey); claimed != message.end()) {
    const std::string* name = claimed->second.stringValue();
    auto claimedAddress = name ? translator.destinationAddressForVorelID(*name) : std::nullopt;
    if (!claimedAddress || *claimedAddress != sourceAddress) {
      certificateExchangeBroadcastHandlerLogger().error("Refusing a certificate request that names another requester than its sender");
      return answer(LSKCertificatesRequestResult::invalidResult());
    }
  }
  const std::string* device = shortString(message, LSKCertificateConduitDestinationDeviceIdentifierKey);
  const std::string* group = shortString(message, LSKCertificateConduitControlGroupIdentifierKey);
  auto groupIdentifier = group ? FWFControlGroupIdentifier::initWithString(*group) : nullptr;
  auto sourceRole = role(message, LSKCertificateConduitSourceRoleKey);
  auto destinationRole = role(message, LSKCertificateConduitDestinationRoleKey);
  std::optional<PFData> certificate;
  // Kept apart from the optional because a request without a certificate is valid, whereas one
  // with a wrong type or more than 65536 bytes is not.
  bool certificateOK = true;
  if (auto it = message.find(LSKCertificateConduitRequesterCertificateKey); it != message.end()) {
    const PFData* data = it->second.dataValue();
    certificateOK = data && data->size() <= kMaximumCertificateBytes;
    if (certificateOK) certificate = *data;
  }
  if (!device || !groupIdentifier || !sourceRole || !destinationRole || !certificateOK) {
    certificateExchangeBroadcastHandlerLogger().error("Refusing a malformed certificate request");
    return answer(LSKCertificatesRequestResult::invalidResult());
  }
  // The member is a weak reference; this strong one keeps the delegate alive until its call
  // returns.
  auto delegate = this->delegate();
  if (!delegate) return answer(LSKCertificatesRequestResult::invalidResult());
  PFErrorRef error;
  auto result =
      delegate
          ->certificateExchangeHandlerNeedsCertificatesForRequesterSourceRoleDestinationRoleControlGroupIdentifierDestinationDeviceIdentifierRequesterCertificate(
              sharedAs<LSKCertificateExchangeBroadcastHandler>(), requester,
              *sourceRole, *destinationRole, groupIdentifier, *device, certificate, &error);
  // A result wins even if the delegate also set an error.
  if (result) return answer(result);
  if (!responder) return;
  // With no result and no error object, the reply carries code 1 and no domain.
  PFValue::Dictionary reply{{LSKRelayonErrorCodeReplyKey, static_cast<std::int64_t>(error ? error->code() : 1)}};
  if (error) reply[LSKCertificateExchangeErrorDomainReplyKey] = error->domain();
  responder(reply);
}
