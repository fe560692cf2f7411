#include "platform/lessonarykit/student/LSKSimulatedDeviceTransports.h"

#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTInProcessTransport.h"
#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/KXTRemoteTransportDelegate.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"

#include <utility>

namespace {
bool usableHostCharacter(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7F && c != '[' && c != ']' && c != '/' && c != '@';
}

// Waits for a secured transport's outcome, then hands it on once.
class TLSOutcome : public KXTTransportDelegate, public KXTRemoteTransportDelegate,
                   public std::enable_shared_from_this<TLSOutcome> {
 public:
  TLSOutcome(bool acceptsUnknownTeacher, LSKDeviceTransportConnecting::Completion completion)
      : acceptsUnknownTeacher_(acceptsUnknownTeacher), completion_(std::move(completion)) {}
  void watch(const std::shared_ptr<KXTRemoteTransport>& transport) {
    self_ = shared_from_this();
    transport->setDelegate(self_);
    transport->setRemoteTransportDelegate(self_);
    transport->resume();
  }
  void transportDidConnect(const std::shared_ptr<KXTRemoteTransport>& transport) override {
    LSKCertificateRef peer;
    if (transport->peerTrust()) peer = LSKCertificate::certificateWithData(transport->peerTrust()->leafCertificateData());
    finish(transport, std::move(peer), nullptr);
  }
  void transportDidInterruptWithError(const std::shared_ptr<KXTRemoteTransport>& transport, const PFErrorRef& error) override {
    transport->invalidate();
    finish(nullptr, nullptr, error ? error : KXTErrorWithCodeAndUserInfo(KXTErrorConnectionRejected));
  }
  void transportEncounteredTrustDecisionWhileTryingToSecure(const std::shared_ptr<KXTRemoteTransport>& transport,
                                                            const KXTPeerTrustRef&) override {
    transport->respondWithDecisionToAllowUntrustedConnection(acceptsUnknownTeacher_);
    if (!acceptsUnknownTeacher_) finish(nullptr, nullptr, KXTErrorWithCodeAndUserInfo(KXTErrorConnectionRejected));
  }

 private:
  void finish(KXTTransportRef transport, LSKCertificateRef peer, PFErrorRef error) {
    auto completion = std::exchange(completion_, nullptr);
    auto keep = std::exchange(self_, nullptr);
    if (auto remote = std::dynamic_pointer_cast<KXTRemoteTransport>(transport)) {
      remote->setDelegate({});
      remote->setRemoteTransportDelegate({});
    }
    if (completion) completion(std::move(transport), std::move(peer), std::move(error));
  }
  bool acceptsUnknownTeacher_;
  LSKDeviceTransportConnecting::Completion completion_;
  std::shared_ptr<TLSOutcome> self_;
};
}  // namespace

std::optional<LSKClassAddress> LSKClassAddress::addressWithString(std::string_view text) {
  if (text.empty() || text.size() > 300) return std::nullopt;
  std::string_view host;
  std::string_view port;
  if (text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
    for (char c : host) {
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return std::nullopt;
    }
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.find(':') != std::string_view::npos) return std::nullopt;
    for (char c : host) {
      if (!usableHostCharacter(c)) return std::nullopt;
    }
  }
  if (host.empty() || host.size() > 253 || port.empty() || port.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 65535 || port.front() == '0') return std::nullopt;
  return LSKClassAddress{std::string(host), static_cast<std::uint16_t>(value)};
}

std::string LSKClassAddress::stringValue() const {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

void LSKFixedClassLocator::locateClassWithCompletion(Completion completion) {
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
        auto transport = KXTRemoteTransport::transportWithConnection(connection);
        std::make_shared<TLSOutcome>(credentials.acceptsUnknownTeacher, completion)->watch(transport);
      });
}

void LSKInProcessDeviceTransportConnector::connectToAddress(const LSKClassAddress&, const LSKDeviceCredentials&,
                                                            Completion completion) {
  std::shared_ptr<KXTInProcessTransport> deviceEnd;
  std::shared_ptr<KXTInProcessTransport> teacherEnd;
  KXTInProcessTransport::makePair(&deviceEnd, &teacherEnd);
  kxt_performBlockOnMainRunLoop([acceptor = acceptor_, deviceEnd, teacherEnd, completion = std::move(completion)] {
    acceptor(teacherEnd);
    completion(deviceEnd, nullptr, nullptr);
  });
}
