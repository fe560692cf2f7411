/*
 * Reads and writes the text form of a class address, and opens a device's connection to one over
 * TLS, plain TCP or an in-process pair. The TLS path has two stages: once the connection is up it
 * gets the device's credentials, then a TLSOutcome waits for the handshake and answers the
 * caller's completion. Plain TCP passes its result straight on with no certificate. The fixed
 * locator and the in-process connector have their answer at once, yet post it to the main run
 * loop, so the completion runs on a later turn.
 */
#include "platform/lessonarykit/student/LSKSimulatedDeviceTransports.h"

#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTInProcessTransport.h"
#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/KXTRemoteTransportDelegate.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"

#include <utility>

namespace {
// Admits printable ASCII without the space. DEL and bytes from 0x80 up fail, so a host name must
// already be in ASCII form.
bool usableHostCharacter(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7F && c != '[' && c != ']' && c != '/' && c != '@';
}

// Waits for a secured transport's outcome, then hands it on once. It holds
// the transport until then: the transport keeps its delegates weakly and its
// handshake only weakly itself, so a transport nobody holds is gone before
// the first record arrives and neither end ever hears an outcome.
class TLSOutcome : public KXTTransportDelegate, public KXTRemoteTransportDelegate,
                   public std::enable_shared_from_this<TLSOutcome> {
 public:
  TLSOutcome(const LSKDeviceCredentials& credentials, LSKDeviceTransportConnecting::Completion completion)
      : acceptsUnknownTeacher_(credentials.acceptsUnknownTeacher),
        trusted_(credentials.trustedCertificates),
        completion_(std::move(completion)) {}
  // The object must already be owned by a shared_ptr, or shared_from_this throws. self_ then keeps
  // it alive with no outside owner until finish clears it. The delegates are set before resume so
  // that no outcome can come before there is someone to hear it.
  void watch(std::shared_ptr<KXTRemoteTransport> transport) {
    self_ = shared_from_this();
    transport_ = std::move(transport);
    transport_->setDelegate(self_);
    transport_->setRemoteTransportDelegate(self_);
    transport_->resume();
  }
  void transportDidConnect(const std::shared_ptr<KXTRemoteTransport>& transport) override {
    // The delegates are cleared before the completion runs, so one that the new holder sets there
    // is not wiped afterwards.
    letGo(transport);
    finish(transport, nullptr);
  }
  void transportDidInterruptWithError(const std::shared_ptr<KXTRemoteTransport>& transport, const PFErrorRef& error) override {
    letGo(transport);
    transport->invalidate();
    // An interruption that brings no error is reported as a rejected connection, so a null
    // transport comes with an error here.
    finish(nullptr, error ? error : KXTErrorWithCodeAndUserInfo(KXTErrorConnectionRejected));
  }
  void transportEncounteredTrustDecisionWhileTryingToSecure(const std::shared_ptr<KXTRemoteTransport>& transport,
                                                            const KXTPeerTrustRef&) override {
    // The holder to be takes over the transport as the answer is given, so
    // nothing of the outcome reaches this object twice.
    auto keep = transport;
    letGo(keep);
    keep->suspend();
    keep->respondWithDecisionToAllowUntrustedConnection(acceptsUnknownTeacher_);
    // Both conditions must hold. If the transport is no longer connected once the answer is given,
    // it is invalidated below and the completion gets an error instead of a dead transport.
    if (acceptsUnknownTeacher_ && keep->isConnected()) return finish(keep, nullptr);
    keep->invalidate();
    finish(nullptr, KXTErrorWithCodeAndUserInfo(
                        KXTErrorPeerNotTrusted,
                        {{PFLocalizedFailureReasonErrorKey, "The teacher's certificate is none the device trusts."}}));
  }

 private:
  void letGo(const std::shared_ptr<KXTRemoteTransport>& transport) {
    transport->setDelegate({});
    transport->setRemoteTransportDelegate({});
  }
  void finish(std::shared_ptr<KXTRemoteTransport> transport, PFErrorRef error) {
    // Taking the completion out of the member makes a second call do nothing. The local keep
    // matters as well: self_ may be the last owner, and clearing it without a copy would destroy
    // this object while the function still runs.
    auto completion = std::exchange(completion_, nullptr);
    auto keep = std::exchange(self_, nullptr);
    transport_.reset();
    LSKCertificateRef peer;
    // The certificate is read before the transport is moved into the completion. It stays null on
    // failure or when the transport has no peer trust.
    if (transport && transport->peerTrust()) peer = peerCertificate(transport->peerTrust()->leafCertificateData());
    if (completion) completion(std::move(transport), std::move(peer), std::move(error));
  }
  // A teacher the device trusts shows one of the certificates it holds
  // already: that one serves, rather than the same bytes read once more
  // for every connection.
  LSKCertificateRef peerCertificate(const PFData& leaf) const {
    for (const auto& certificate : trusted_)
      if (certificate && certificate->dataRepresentation() == leaf) return certificate;
    return LSKCertificate::certificateWithData(leaf);
  }
  bool acceptsUnknownTeacher_;
  std::vector<LSKCertificateRef> trusted_;
  LSKDeviceTransportConnecting::Completion completion_;
  std::shared_ptr<TLSOutcome> self_;
  std::shared_ptr<KXTRemoteTransport> transport_;
};
}  // namespace

std::optional<LSKClassAddress> LSKClassAddress::addressWithString(std::string_view text) {
  // The longest text that can pass the later checks has 261 characters: a host of 253, two
  // brackets, a colon and five digits. This cap only ends the work early for longer input.
  if (text.empty() || text.size() > 300) return std::nullopt;
  std::string_view host;
  std::string_view port;
  if (text.front() == '[') {
    const std::size_t close = text.find(']');
    // The length is tested before text[close + 1] is read, so a text ending in the bracket stays
    // in range. For "[::1]:8080" close is 4, the host is the three characters from 1, and the port
    // starts at 6.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
    // Checks the characters only, not the shape of the address. A zone suffix such as "%en0" is
    // refused because of its percent sign.
    for (char c : host) {
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return std::nullopt;
    }
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    // The split was at the last colon, so another one means an IPv6 address without brackets.
    // "::1:80" could be read with or without a port and is refused.
    if (host.find(':') != std::string_view::npos) return std::nullopt;
    for (char c : host) {
      if (!usableHostCharacter(c)) return std::nullopt;
    }
  }
  // Five digits at most also bound the sum below: 99999 fits an unsigned, so the loop cannot
  // overflow.
  if (host.empty() || host.size() > 253 || port.empty() || port.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // "65536" has five digits and is stopped only here. A leading zero is refused, so "080" is no
  // second spelling of port 80.
  if (value < 1 || value > 65535 || port.front() == '0') return std::nullopt;
  return LSKClassAddress{std::string(host), static_cast<std::uint16_t>(value)};
}

std::string LSKClassAddress::stringValue() const {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

void LSKFixedClassLocator::locateClassWithCompletion(Completion completion) {
  // The block owns copies of the address and the completion, so the locator may be gone when it
  // runs. The completion must not be empty, as it is called unchecked.
  kxt_performBlockOnMainRunLoop([address = address_, completion = std::move(completion)] { completion(address, nullptr); });
}

void LSKTCPDeviceTransportConnector::connectToAddress(const LSKClassAddress& address, const LSKDeviceCredentials&,
                                                      Completion completion) {
  KXTRemoteTransport::connectToHostPort(
      address.host, address.port, std::make_shared<KXTRemoteConnectionSocketOptions>(),
      [completion = std::move(completion)](std::shared_ptr<KXTRemoteTransport> transport, PFErrorRef error) {
        completion(transport, nullptr, error);
      });
}

void LSKTLSDeviceTransportConnector::connectToAddress(const LSKClassAddress& address, const LSKDeviceCredentials& credentials,
                                                      Completion completion) {
  KXTRemoteConnection::connectToHostPort(
      address.host, address.port, std::make_shared<KXTRemoteConnectionSocketOptions>(),
      [credentials, completion = std::move(completion)](std::shared_ptr<KXTRemoteConnection> connection, PFErrorRef error) {
        if (!connection) return completion(nullptr, nullptr, error);
        std::vector<KXTTLSCertificateRef> anchors(credentials.trustedCertificates.begin(), credentials.trustedCertificates.end());
        connection->secureUsingClientIdentityAnchorCertificates(credentials.identity, std::move(anchors));
        connection->setTLSSessionStore(credentials.sessions);
        auto transport = KXTRemoteTransport::transportWithConnection(connection);
        // Nobody here keeps the TLSOutcome; it lives on through its own reference. The identity,
        // anchors and session store are set above, before watch resumes the transport.
        std::make_shared<TLSOutcome>(credentials, completion)->watch(transport);
      });
}

void LSKInProcessDeviceTransportConnector::connectToAddress(const LSKClassAddress&, const LSKDeviceCredentials&,
                                                            Completion completion) {
  std::shared_ptr<KXTInProcessTransport> deviceEnd;
  std::shared_ptr<KXTInProcessTransport> teacherEnd;
  KXTInProcessTransport::makePair(&deviceEnd, &teacherEnd);
  kxt_performBlockOnMainRunLoop([acceptor = acceptor_, deviceEnd, teacherEnd, completion = std::move(completion)] {
    // The teacher's end is handed over first, so the acceptor has seen it before the device's
    // completion can start to use the other end.
    acceptor(teacherEnd);
    completion(deviceEnd, nullptr, nullptr);
  });
}
