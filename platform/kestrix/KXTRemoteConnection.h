#pragma once
// A TCP connection to or from a device before any framing: accepted by a
// listener or dialled, over IPv4 or IPv6, with socket options applied. A
// KXTRemoteTransport made from it (KXTRemoteTransport::transportWithConnection)
// carries the framed protocol over it, over TLS when the connection was given
// a side to secure it as (secureUsing...), else over plain TCP.
//
// Secured connections are TLS 1.3 only and both sides present a
// certificate. The transport decides about the peer in one place, in this
// order, and ends the handshake at the first failure:
//   1. the peer presented a certificate (a server requires one);
//   2. every certificate it presented is within its validity dates (now, by
//      PFDate::now()) and its signature verifies against its issuer: its own
//      key for a self-issued one, the next certificate presented, or the
//      trusted certificate it names as issuer;
//   3. its own certificate may authenticate a TLS client (server side) or
//      server (client side);
//   4. every trust policy set here passes;
//   5. a chain to one of the trusted (anchor) certificates with valid
//      signatures makes the peer trusted; a chain to none raises the trust
//      decision; any other chain failure ends the handshake.
// A connection that resumes a TLS session (KXTTLSSessionStore.h) sees no
// certificate presented: the peer's own one that the session holds goes
// through the same steps, and the session is resumed only when they end
// with the peer trusted (5); otherwise the handshake is a full one.
//
// The connection owns its socket until a transport takes it; dropping the
// last reference before that closes the socket. It counts among the
// process's open socket connections from the start, so the listeners stop
// accepting at the connection limit whatever stage the connections are in.
// Main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTByteStream.h"
#include "platform/kestrix/KXTRemoteConnectionSocketOptions.h"
#include "platform/kestrix/KXTTLSCertificate.h"
#include "platform/kestrix/KXTTLSIdentity.h"
#include "platform/kestrix/KXTTLSSessionStore.h"
#include "platform/kestrix/KXTTrustPolicy.h"

class KXTRemoteConnection : public PFObject {
 public:
  using ConnectCompletion = std::function<void(std::shared_ptr<KXTRemoteConnection> connection, PFErrorRef error)>;

  // Takes over a connected TCP socket (an accepted one, typically), which it
  // closes from then on, also on failure. Options may be empty (the system's
  // defaults). Fails for a descriptor that is not a connected TCP socket.
  static std::shared_ptr<KXTRemoteConnection> connectionWithConnectedSocket(
      int fd, std::shared_ptr<KXTRemoteConnectionSocketOptions> options, PFErrorRef* error);

  // Dials a numeric address ("127.0.0.1", "::1") or a host name; every
  // address the name resolves to is tried in turn. The completion runs on
  // the main loop on a later turn, with a connection or an error.
  static void connectToHostPort(const std::string& host, unsigned short port,
                                std::shared_ptr<KXTRemoteConnectionSocketOptions> options,
                                ConnectCompletion completion);

  ~KXTRemoteConnection() override;

  // The peer's numeric address ("192.0.2.7", "fe80::1") and port.
  const std::string& IPAddress() const { return IPAddress_; }
  unsigned short port() const { return port_; }
  bool isIPv6() const { return isIPv6_; }
  // "192.0.2.7:5040", "[fe80::1]:5040".
  std::string name() const;

  // The options last applied (empty when none were given).
  std::shared_ptr<KXTRemoteConnectionSocketOptions> socketOptions() const { return options_; }
  // Applies `options` to the socket and keeps them; false (the options still
  // kept) when the system refused one, or when the socket is no longer here.
  bool setSocketOptions(std::shared_ptr<KXTRemoteConnectionSocketOptions> options);

  // The socket is still here: neither closed nor taken by a transport.
  bool isOpen() const;
  void close();

  // Hands the socket over as a plain byte stream; the connection is spent
  // afterwards (isOpen() false). Nothing when it was closed or taken already.
  std::unique_ptr<KXTByteStream> takePlainByteStream();

  // Securing. Set before a transport is made from the connection.
  enum class SecurityRole { None, Server, Client };
  // Extra rules for the peer's certificates (step 4 above).
  void setTrustPolicies(std::vector<KXTTrustPolicyRef> policies) { trustPolicies_ = std::move(policies); }
  const std::vector<KXTTrustPolicyRef>& trustPolicies() const { return trustPolicies_; }
  // The accepting side: presents `identity` and trusts clients that chain to
  // one of `trustedCertificates` (typically the certificates themselves).
  void secureUsingServerIdentityTrustedCertificates(KXTTLSIdentityRef identity,
                                                    std::vector<KXTTLSCertificateRef> trustedCertificates);
  // The dialling side: presents `identity` (none: no certificate, which a
  // server of this framework refuses) and trusts servers that chain to one
  // of `anchorCertificates`.
  void secureUsingClientIdentityAnchorCertificates(KXTTLSIdentityRef identity,
                                                   std::vector<KXTTLSCertificateRef> anchorCertificates);
  // The dialling side: offers the session kept in `store` and keeps there
  // the ones the server gives (KXTTLSSessionStore.h). None: full handshakes.
  void setTLSSessionStore(std::shared_ptr<KXTTLSSessionStore> store) { sessionStore_ = std::move(store); }
  const std::shared_ptr<KXTTLSSessionStore>& TLSSessionStore() const { return sessionStore_; }
  // The accepting side: a peer that chains to none of the trusted
  // certificates (one the trust decision may let in) gets a session ticket,
  // so that its next connection, once this side trusts it, resumes instead
  // of making a full handshake. Off by default: no ticket for anyone.
  void setGivesUntrustedPeersTLSSessionTickets(bool gives) { givesUntrustedPeersTickets_ = gives; }
  bool givesUntrustedPeersTLSSessionTickets() const { return givesUntrustedPeersTickets_; }
  SecurityRole securityRole() const { return securityRole_; }
  const KXTTLSIdentityRef& securityIdentity() const { return securityIdentity_; }
  const std::vector<KXTTLSCertificateRef>& trustedCertificates() const { return trustedCertificates_; }

  // Name, role and state; never a key.
  std::string description() const override;

  struct Impl;
  KXTRemoteConnection();

 private:
  friend struct Impl;
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<KXTRemoteConnectionSocketOptions> options_;
  std::string IPAddress_;
  unsigned short port_ = 0;
  bool isIPv6_ = false;
  SecurityRole securityRole_ = SecurityRole::None;
  KXTTLSIdentityRef securityIdentity_;
  std::vector<KXTTLSCertificateRef> trustedCertificates_;
  std::vector<KXTTrustPolicyRef> trustPolicies_;
  std::shared_ptr<KXTTLSSessionStore> sessionStore_;
  bool givesUntrustedPeersTickets_ = false;
};

using KXTRemoteConnectionRef = std::shared_ptr<KXTRemoteConnection>;
