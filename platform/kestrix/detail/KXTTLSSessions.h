#pragma once
// TLS 1.3 sessions kept for resumption (KXTTLSSessionStore.h says what a
// client sees). For the .cpp files of this layer only.
//
// - A server gives a ticket only where its connection asks for one
//   (KXTRemoteConnection::setGivesUntrustedPeersTLSSessionTickets) and only
//   to a peer that chained to none of its trusted certificates: a device
//   that answers an invitation comes back, trusted, to its class. The
//   tickets are stateful: the peer gets a session id, and this process
//   keeps the session (with the peer's certificate as its handshake parsed
//   it) for kSessionLifetime at most, a bounded number of them, each
//   resumed once. No ticket key exists to leak or share, and nothing of a
//   session outlives the process.
// - A session is resumed only on a connection that presents the identity
//   it was made with, and only when the `judge` given finds the peer the
//   session holds trusted as a full handshake would; anything else makes a
//   full handshake.
// - A client's new sessions go to its connection's KXTTLSSessionStore.

#include <openssl/ssl.h>

#include "platform/kestrix/KXTTLSSessionStore.h"

namespace kxt_detail {

inline constexpr long kSessionLifetime = 120;  // seconds

// Whether the connection `ssl` may resume a session whose peer is `peer`.
using SessionJudge = bool (*)(SSL* ssl, X509* peer);

// Makes a server context keep and resume sessions as above.
void keepServerSessions(SSL_CTX* context, SessionJudge judge);
// Makes a client context hand the sessions it is given to the store of
// their connection (setSessionStore), if any.
void keepClientSessions(SSL_CTX* context);
// The client connection `ssl` keeps the sessions it is given in `store`,
// which outlives it.
void setSessionStore(SSL* ssl, KXTTLSSessionStore* store);
// Offers the session of `store` on `ssl` (a client's, not yet started) when
// it was made with the identity `ssl` presents, is fresh and `judge` finds
// its peer trusted; the store gives it up either way. True when offered.
bool offerStoredSession(SSL* ssl, KXTTLSSessionStore& store, SessionJudge judge);

}  // namespace kxt_detail
