#pragma once
// The one decision about a peer's certificates, taken during the TLS
// handshake (the order of the checks is in KXTRemoteConnection.h). For the
// .cpp files of this layer only.

#include <openssl/x509.h>

#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/kestrix/KXTPeerTrust.h"
#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/KXTTrustPolicy.h"

namespace kxt_detail {

// Certificates a peer may present in one chain; a longer one is refused.
inline constexpr int kMaximumPeerChainLength = 8;

struct TrustEvaluation {
  KXTRemoteConnection::SecurityRole role = KXTRemoteConnection::SecurityRole::None;
  std::vector<KXTTrustPolicyRef> policies;
  // The peer judged is the one a session to resume holds, not one that
  // presented its certificates in this handshake (the trust says so).
  bool fromSession = false;
  // After evaluate(): the peer's trust when it may go on (trusted or to be
  // decided), else the refusal (KXT 505).
  KXTPeerTrustRef trust;
  PFErrorRef refusal;

  // `store` is the handshake's verification context: the peer's chain as
  // untrusted certificates and this side's trusted ones in its store. True
  // when the handshake may go on.
  bool evaluate(X509_STORE_CTX* store);
};

}  // namespace kxt_detail
