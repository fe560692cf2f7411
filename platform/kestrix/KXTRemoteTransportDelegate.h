#pragma once
// What the owner of a remote transport hears while the transport secures its
// connection, and after. All on the main thread; a transport keeps its
// delegates weakly.

#include <memory>

#include "platform/foundation/PFError.h"
#include "platform/kestrix/KXTPeerTrust.h"

class KXTRemoteTransport;

class KXTTransportDelegate {
 public:
  virtual ~KXTTransportDelegate() = default;
  // The connection is secured (or needs no securing) and frames may flow:
  // the peer was trusted, or an untrusted peer was allowed.
  virtual void transportDidConnect(const std::shared_ptr<KXTRemoteTransport>& transport) = 0;
  // The connection ended by a fault or the peer before or after connecting:
  // a failed or stalled handshake, a refused certificate, a lost connection.
  // Not called for the transport's own close, invalidate or refusal.
  virtual void transportDidInterruptWithError(const std::shared_ptr<KXTRemoteTransport>& transport,
                                              const PFErrorRef& error) = 0;
};

class KXTRemoteTransportDelegate {
 public:
  virtual ~KXTRemoteTransportDelegate() = default;
  // The peer passed every check but chains to none of the trusted
  // certificates. Nothing flows until the owner answers with
  // respondWithDecisionToAllowUntrustedConnection (now or later). Without
  // this delegate such a peer is refused.
  virtual void transportEncounteredTrustDecisionWhileTryingToSecure(
      const std::shared_ptr<KXTRemoteTransport>& transport, const KXTPeerTrustRef& trust) = 0;
};
