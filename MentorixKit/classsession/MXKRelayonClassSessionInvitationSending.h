#pragma once
// What an invitation operation asks of the relay class-session advertiser:
// send one invitation (its class-session invitation identifier, or nothing
// and an error) and withdraw it. Main thread.

#include <optional>
#include <string>

#include "platform/fleetwise/FWFControlSessionIdentifier.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFUUID.h"

class MXKRelayonClassSessionInvitationSending {
 public:
  virtual ~MXKRelayonClassSessionInvitationSending() = default;
  [[nodiscard]] virtual std::optional<PFUUID> inviteVorelIDMentorixIdentifierClassSessionIdentifier(
      const std::string& vorelID, const std::string& mentorixIdentifier,
      const FWFControlSessionIdentifierRef& classSessionIdentifier, PFErrorRef* error) = 0;
  virtual void cancelInvitationWithIdentifier(const PFUUID& invitationIdentifier) = 0;
};
