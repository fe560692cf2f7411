#pragma once
// Serves the certificate requests that reach the teacher's account over the
// relay: a student device asks for the teacher's certificate and brings its
// own. The request has the conduit's form (LSKPrimitiveBackedCertificateConduit.h:
// "messageType" "certificateRequest", "destinationDeviceIdentifier",
// "controlGroupIdentifier", "sourceRole", "destinationRole",
// "requesterCertificate"?). The requester is the account the relay service
// authenticated as the sender, never a name in the message; a request that
// names another requester ("requester"), a malformed one, or one addressed
// to another account than the teacher's gets the invalid result and never
// reaches the delegate. The delegate's answer goes back as the reply; its
// error as {"errorCode", "errorDomain"}.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/requests/LSKCertificatesRequestResult.h"
#include "platform/lessonarykit/relay/LSKRelayonMessageBroadcasting.h"

class LSKCertificateExchangeBroadcastHandler;

class LSKCertificateExchangeBroadcastHandlerDelegate {
 public:
  virtual ~LSKCertificateExchangeBroadcastHandlerDelegate() = default;
  // certificateExchangeHandler:needsCertificatesForRequester:sourceRole:destinationRole:
  //   controlGroupIdentifier:destinationDeviceIdentifier:requesterCertificate:error:
  virtual LSKCertificatesRequestResultRef
  certificateExchangeHandlerNeedsCertificatesForRequesterSourceRoleDestinationRoleControlGroupIdentifierDestinationDeviceIdentifierRequesterCertificate(
      const std::shared_ptr<LSKCertificateExchangeBroadcastHandler>& handler, const std::string& requester,
      long sourceRole, long destinationRole, const FWFControlGroupIdentifierRef& controlGroupIdentifier,
      const std::string& destinationDeviceIdentifier, const std::optional<PFData>& requesterCertificate,
      PFErrorRef* error) = 0;
};

inline constexpr const char* LSKCertificateExchangeRequesterKey = "requester";
inline constexpr const char* LSKCertificateExchangeErrorDomainReplyKey = "errorDomain";

class LSKCertificateExchangeBroadcastHandler : public PFObject, public LSKRelayonMessageHandling {
 public:
  // The teacher's account as it stands (it may change or be unknown).
  using VorelIDProvider = std::function<std::optional<std::string>()>;

  // initWithRelayonPrimitives:vorelIDProvider:
  LSKCertificateExchangeBroadcastHandler(std::shared_ptr<LSKRelayonPrimitives> relayonPrimitives,
                                         VorelIDProvider vorelIDProvider);

  std::shared_ptr<LSKCertificateExchangeBroadcastHandlerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LSKCertificateExchangeBroadcastHandlerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const std::shared_ptr<LSKRelayonPrimitives>& relayonPrimitives() const { return primitives_; }

  bool canHandleRelayonMessage(const PFValue::Dictionary& message) const override;
  void handleRelayonMessage(const PFValue::Dictionary& message, const std::string& sourceAddress,
                            const std::string& destinationAddress,
                            const LSKRelayonPrimitives::Responder& responder) override;

 private:
  std::shared_ptr<LSKRelayonPrimitives> primitives_;
  VorelIDProvider vorelIDProvider_;
  std::weak_ptr<LSKCertificateExchangeBroadcastHandlerDelegate> delegate_;
};
