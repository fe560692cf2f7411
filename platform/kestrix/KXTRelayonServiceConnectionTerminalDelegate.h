#pragma once
// What the owner of a relay connection terminal hears. All on the main thread.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/PFError.h"
#include "platform/kestrix/KXTRelayonServiceConnection.h"
#include "platform/kestrix/KXTRelayonServiceConnectionMetadata.h"

class KXTRelayonServiceConnectionTerminal;

class KXTRelayonServiceConnectionTerminalDelegate {
 public:
  // YES accepts the invitation (the terminal then opens the connection), NO
  // declines it. Only the first call counts; none within the time-out declines.
  using ResponseHandler = std::function<void(bool accept)>;

  virtual ~KXTRelayonServiceConnectionTerminalDelegate() = default;

  // The terminal receives messages from now on.
  virtual void serviceConnectionTerminalDidResume(const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&) {}
  // A connection of an invitation, sent or accepted, is spliced. The owner
  // takes its frames (KXTRelayonServiceTransport) or closes it.
  virtual void serviceConnectionTerminalEstablishedConnection(
      const std::shared_ptr<KXTRelayonServiceConnectionTerminal>& terminal,
      const KXTRelayonServiceConnectionRef& connection) = 0;
  // An account the owner trusts invites this one.
  virtual void serviceConnectionTerminalShouldEstablishConnectionResponseHandler(
      const std::shared_ptr<KXTRelayonServiceConnectionTerminal>& terminal,
      const KXTRelayonServiceConnectionMetadataRef& metadata, ResponseHandler responseHandler) = 0;
  // Asked before an invitation from, or an acceptance by, an account is acted on.
  virtual bool serviceConnectionTerminalShouldTrustVorelID(
      const std::shared_ptr<KXTRelayonServiceConnectionTerminal>& terminal, const std::string& vorelID) = 0;
  // An invitation this terminal sent was declined (KXT 601, or 602 when the
  // invited device let it time out), or could not be sent (the service's error).
  virtual void serviceConnectionTerminalReceivedRejectionWithMetadataError(
      const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&, const KXTRelayonServiceConnectionMetadataRef&,
      const PFErrorRef&) {}
  // An invitation ran out of time: one sent that nobody answered within its
  // lifetime, or one received that the owner did not answer, or whose
  // connection the service did not splice, in time.
  virtual void serviceConnectionTerminalTimedOutOnInvitationWithMetadata(
      const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&, const KXTRelayonServiceConnectionMetadataRef&) {}
};
