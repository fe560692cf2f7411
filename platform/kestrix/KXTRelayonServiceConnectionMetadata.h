#pragma once
// What the terminal tells about one relay connection or invitation: the
// account at the other end, the connection's identifier and the user info of
// the invitation it belongs to. Immutable.

#include <memory>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class KXTRelayonServiceConnectionMetadata : public PFObject {
 public:
  KXTRelayonServiceConnectionMetadata(std::string destinationVorelID, std::string connectionIdentifier,
                                      std::string invitationIdentifier, PFValue::Dictionary userInfo)
      : destinationVorelID_(std::move(destinationVorelID)),
        connectionIdentifier_(std::move(connectionIdentifier)),
        invitationIdentifier_(std::move(invitationIdentifier)),
        userInfo_(std::move(userInfo)) {}

  // The peer's account, as the relay service authenticated it.
  const std::string& destinationVorelID() const { return destinationVorelID_; }
  // One per accepted invitation (a device of the account that accepts);
  // empty for an invitation that has no connection (declined, timed out).
  const std::string& connectionIdentifier() const { return connectionIdentifier_; }
  // The terminal's identifier of the invitation.
  const std::string& invitationIdentifier() const { return invitationIdentifier_; }
  // The user info the inviter gave the invitation.
  const PFValue::Dictionary& userInfo() const { return userInfo_; }

  std::string description() const override;

 private:
  std::string destinationVorelID_;
  std::string connectionIdentifier_;
  std::string invitationIdentifier_;
  PFValue::Dictionary userInfo_;
};

using KXTRelayonServiceConnectionMetadataRef = std::shared_ptr<const KXTRelayonServiceConnectionMetadata>;
