#pragma once
// How a simulated device reaches a class: finding where the teacher listens
// (LSKClassLocating) and opening a connection there (LSKDeviceTransportConnecting).
// On the connection the device is the task server; the teacher's daemon runs
// the task client.
//
// Carriers: mutual TLS (the device presents its keychain identity and
// trusts the teacher certificates of its courses, or any teacher while it
// answers invitations; the teacher's certificate goes to the device, which
// checks it against the course: LSKSimulatedDevice), plain TCP and the
// in-process pair.
// Locators: a fixed address here, the local-network discovery in
// LSKClassSessionDiscovery.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/kestrix/KXTTLSSessionStore.h"
#include "platform/kestrix/KXTTransport.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"

// Where a teacher listens: a host (name, IPv4 or IPv6 address) and a port.
struct LSKClassAddress {
  std::string host;
  std::uint16_t port = 0;

  // "HOST:PORT" or "[IPv6]:PORT"; nothing for anything else (empty host,
  // port outside 1...65535, spaces or control characters).
  static std::optional<LSKClassAddress> addressWithString(std::string_view text);
  std::string stringValue() const;
  bool operator==(const LSKClassAddress&) const = default;
};

class LSKClassLocating {
 public:
  using Completion = std::function<void(std::optional<LSKClassAddress> address, PFErrorRef error)>;
  virtual ~LSKClassLocating() = default;
  // Once, on the main loop on a later turn.
  virtual void locateClassWithCompletion(Completion completion) = 0;
};

// A class given by address.
class LSKFixedClassLocator : public LSKClassLocating {
 public:
  explicit LSKFixedClassLocator(LSKClassAddress address) : address_(std::move(address)) {}
  void locateClassWithCompletion(Completion completion) override;

 private:
  LSKClassAddress address_;
};

// What a device brings to a connection.
struct LSKDeviceCredentials {
  LSKIdentityRef identity;
  // The teacher certificates the device trusts; empty while it only answers
  // an invitation (any teacher may then be the far end).
  std::vector<LSKCertificateRef> trustedCertificates;
  // Whether a teacher none of those certificates vouches for may be the far
  // end (the device answers invitations).
  bool acceptsUnknownTeacher = false;
  // Where a TLS carrier keeps the session it is given and finds the one to
  // offer (none: full handshakes).
  std::shared_ptr<KXTTLSSessionStore> sessions;
};

class LSKDeviceTransportConnecting {
 public:
  // The transport, and the teacher's certificate when the carrier
  // authenticated one; or an error. Once, on the main loop on a later turn.
  using Completion = std::function<void(KXTTransportRef transport, LSKCertificateRef peerCertificate, PFErrorRef error)>;
  virtual ~LSKDeviceTransportConnecting() = default;
  virtual void connectToAddress(const LSKClassAddress& address, const LSKDeviceCredentials& credentials,
                                Completion completion) = 0;
};

// Plain TCP: no certificates either way.
class LSKTCPDeviceTransportConnector : public LSKDeviceTransportConnecting {
 public:
  void connectToAddress(const LSKClassAddress& address, const LSKDeviceCredentials& credentials,
                        Completion completion) override;
};

// Mutual TLS 1.3 over TCP (KXTRemoteConnection): the device presents the
// credentials' identity and trusts teachers that chain to its certificates.
// Any other teacher is refused (KXT 505, after the handshake, so the teacher
// sees the connection end before its welcome) unless the credentials accept
// one; the transport is then untrusted and the completion's certificate is
// that teacher's, for the device to judge per request. The credentials'
// session store is the connection's. The connection is the device's
// default carrier.
class LSKTLSDeviceTransportConnector : public LSKDeviceTransportConnecting {
 public:
  void connectToAddress(const LSKClassAddress& address, const LSKDeviceCredentials& credentials,
                        Completion completion) override;
};

// The in-process pair: the teacher's end goes to `acceptor` (a test server),
// whatever the address.
class LSKInProcessDeviceTransportConnector : public LSKDeviceTransportConnecting {
 public:
  using Acceptor = std::function<void(const KXTTransportRef& teacherEnd)>;
  explicit LSKInProcessDeviceTransportConnector(Acceptor acceptor) : acceptor_(std::move(acceptor)) {}
  void connectToAddress(const LSKClassAddress& address, const LSKDeviceCredentials& credentials,
                        Completion completion) override;

 private:
  Acceptor acceptor_;
};
