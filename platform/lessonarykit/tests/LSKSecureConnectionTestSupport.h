#pragma once
// Both ends of secured device connections over TCP loopback, for the tests:
// the teacher's end (accepts, secures as the server, decides about unknown
// peers, serves each connected transport with a task client, as the class
// session does) and a student device's end (dials, secures as the client,
// serves requests with a task server), plus certificates that fail in
// chosen ways and a relay that can spoil the bytes between the two.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTTCPListener.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/lessonarykit/requests/LSKEmptyRequest.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/keychain/LSKTrustEvaluationPolicies.h"

namespace lsk_tls_test {

// A key and a certificate valid from `start` (seconds from now) for `duration`.
inline LSKIdentityRef makeIdentity(const std::string& commonName, double start = -60, double duration = 365 * 86400.0) {
  LSKIdentityConfiguration configuration(commonName);
  configuration.setValidityStartDate(PFDate::now().dateByAddingTimeInterval(start));
  configuration.setValidityInterval(duration);
  return LSKIdentity::makeIdentityWithConfiguration(configuration);
}

inline std::vector<KXTTLSCertificateRef> certificatesOf(const std::vector<LSKIdentityRef>& identities) {
  std::vector<KXTTLSCertificateRef> certificates;
  for (const auto& identity : identities) certificates.push_back(identity->certificate());
  return certificates;
}

// The certificate re-signed after `change`, with the identity's own key or,
// when given, another identity's.
inline LSKIdentityRef resigned(const LSKIdentityRef& identity, const std::function<void(X509*)>& change,
                               const LSKIdentityRef& signer = nullptr) {
  const PFData& der = identity->certificate()->dataRepresentation();
  const unsigned char* p = der.data();
  X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  const PFData& keyData = (signer ? signer : identity)->privateKey()->dataRepresentation();
  const unsigned char* k = keyData.data();
  EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &k, static_cast<long>(keyData.size()));
  change(certificate);
  X509_sign(certificate, key, EVP_sha256());
  unsigned char* out = nullptr;
  const int length = i2d_X509(certificate, &out);
  PFData signedData(out, out + length);
  OPENSSL_free(out);
  X509_free(certificate);
  EVP_PKEY_free(key);
  return LSKIdentity::identityWithCertificatePrivateKey(LSKCertificate::certificateWithData(signedData),
                                                        identity->privateKey());
}

// Self-signed in name, but signed with another key.
inline LSKIdentityRef withForeignSignature(const LSKIdentityRef& identity) {
  return resigned(identity, [](X509*) {}, makeIdentity("member: forger"));
}

// Names `issuer` as its issuer (one the other side trusts) but is signed by
// its own key.
inline LSKIdentityRef claimingIssuer(const LSKIdentityRef& identity, const LSKIdentityRef& issuer) {
  const PFData& der = issuer->certificate()->dataRepresentation();
  const unsigned char* p = der.data();
  X509* issuerCertificate = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  auto result = resigned(identity, [&](X509* certificate) {
    X509_set_issuer_name(certificate, X509_get_subject_name(issuerCertificate));
  });
  X509_free(issuerCertificate);
  return result;
}

// Serves the empty request on the main loop, as devices do.
class EmptyOperation : public KXTTaskOperation {
 public:
  using KXTTaskOperation::KXTTaskOperation;

 protected:
  void main() override {
    auto self = sharedAs<EmptyOperation>();
    PFRunLoop::main().performBlock([self] {
      if (self->isExecuting()) self->endOperationWithResultObject(nullptr);
    });
  }
};

inline std::shared_ptr<KXTRemoteTaskOperation> startEmptyRequest(const std::shared_ptr<KXTTaskClient>& client) {
  auto operation = client->prepareTaskOperationForRequest(std::make_shared<LSKEmptyRequest>());
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  return operation;
}

// The teacher's end. Every accepted connection gets the client-evaluation
// policies and is secured with the teacher identity and the trusted student
// certificates; a transport that connects is handed to a new task client.
class TeacherEnd : public KXTTransportDelegate,
                   public KXTRemoteTransportDelegate,
                   public std::enable_shared_from_this<TeacherEnd> {
 public:
  enum class Decision { Allow, Refuse, Defer };

  TeacherEnd(LSKIdentityRef identity, std::vector<LSKIdentityRef> trustedStudents)
      : identity(std::move(identity)), trusted(certificatesOf(trustedStudents)) {}
  ~TeacherEnd() override { stop(); }

  bool start() {
    PFErrorRef error;
    std::weak_ptr<TeacherEnd> weak = shared_from_this();
    auto options = std::make_shared<KXTRemoteConnectionSocketOptions>();
    options->setKeepAliveEnabled(true);
    options->setKeepAliveDelay(10);
    options->setKeepAliveInterval(5);
    options->setKeepAliveCount(5);
    options->setAdaptiveWriteTimeout(6);
    listener = KXTTCPListener::listenForConnectionsOnAddressPort(
        "127.0.0.1", 0, options,
        [weak](std::shared_ptr<KXTRemoteConnection> connection) {
          if (auto self = weak.lock()) self->accept(connection);
        },
        &error);
    return listener != nullptr;
  }

  void stop() {
    if (listener) listener->invalidate();
    for (auto& client : clients) client->invalidate();
    for (auto& transport : connecting) transport->invalidate();
    clients.clear();
    connecting.clear();
  }

  unsigned short port() const { return listener->port(); }

  void accept(const std::shared_ptr<KXTRemoteConnection>& connection) {
    ++accepted;
    connection->setTrustPolicies(LSKTrustEvaluationPolicies::defaultPoliciesForClientEvaluation());
    connection->secureUsingServerIdentityTrustedCertificates(identity, trusted);
    connection->setGivesUntrustedPeersTLSSessionTickets(givesTickets);
    auto transport = KXTRemoteTransport::transportWithConnection(connection);
    transport->setDelegate(weak_from_this());
    transport->setRemoteTransportDelegate(weak_from_this());
    connecting.push_back(transport);
    transport->resume();
  }

  void transportDidConnect(const std::shared_ptr<KXTRemoteTransport>& transport) override {
    connected.push_back(transport);
    handOver(transport);
  }

  void transportDidInterruptWithError(const std::shared_ptr<KXTRemoteTransport>& transport,
                                      const PFErrorRef& error) override {
    interrupts.push_back(error);
    drop(transport);
    transport->invalidate();
  }

  void transportEncounteredTrustDecisionWhileTryingToSecure(const std::shared_ptr<KXTRemoteTransport>& transport,
                                                            const KXTPeerTrustRef& trust) override {
    decisions.push_back(trust);
    undecided.push_back(transport);
    if (decision == Decision::Defer) return;
    decide(transport, decision == Decision::Allow);
  }

  // As the class session answers: suspend, let go, answer, and serve an
  // allowed transport elsewhere.
  void decide(const std::shared_ptr<KXTRemoteTransport>& transport, bool allow) {
    transport->suspend();
    transport->setDelegate({});
    transport->setRemoteTransportDelegate({});
    drop(transport);
    transport->respondWithDecisionToAllowUntrustedConnection(allow);
    if (allow) {
      allowed.push_back(transport);
      serve(transport);
    }
  }

  std::shared_ptr<KXTTaskClient> serve(const std::shared_ptr<KXTRemoteTransport>& transport) {
    auto client = std::make_shared<KXTTaskClient>();
    client->connectWithTransport(transport);
    clients.push_back(client);
    return client;
  }

  LSKIdentityRef identity;
  std::vector<KXTTLSCertificateRef> trusted;
  Decision decision = Decision::Refuse;
  // A peer let in by the decision gets a TLS session ticket.
  bool givesTickets = false;
  std::shared_ptr<KXTTCPListener> listener;
  int accepted = 0;
  std::vector<std::shared_ptr<KXTRemoteTransport>> connecting;
  std::vector<std::shared_ptr<KXTRemoteTransport>> connected;
  std::vector<std::shared_ptr<KXTRemoteTransport>> undecided;
  std::vector<std::shared_ptr<KXTRemoteTransport>> allowed;
  std::vector<PFErrorRef> interrupts;
  std::vector<KXTPeerTrustRef> decisions;
  std::vector<std::shared_ptr<KXTTaskClient>> clients;

 private:
  void handOver(const std::shared_ptr<KXTRemoteTransport>& transport) {
    transport->suspend();
    transport->setDelegate({});
    transport->setRemoteTransportDelegate({});
    drop(transport);
    serve(transport);
  }
  void drop(const std::shared_ptr<KXTRemoteTransport>& transport) {
    std::erase(connecting, transport);
  }
};

// A student device: dials the teacher, secures as the client with its
// identity and the teacher's certificate as anchor, and serves the empty
// request once connected.
class StudentEnd : public KXTTransportDelegate,
                   public KXTTaskServerDelegate,
                   public std::enable_shared_from_this<StudentEnd> {
 public:
  ~StudentEnd() override {
    if (server) server->invalidate();
    if (transport) transport->invalidate();
  }

  // identity may be empty: no certificate.
  void dial(unsigned short port, LSKIdentityRef identity, LSKIdentityRef teacher) {
    dialTrusting(port, std::move(identity), {teacher ? KXTTLSCertificateRef(teacher->certificate()) : nullptr});
  }
  void dialTrusting(unsigned short port, LSKIdentityRef identity, std::vector<KXTTLSCertificateRef> anchors) {
    std::weak_ptr<StudentEnd> weak = shared_from_this();
    KXTRemoteConnection::connectToHostPort(
        "127.0.0.1", port, nullptr,
        [weak, identity, anchors](std::shared_ptr<KXTRemoteConnection> connection, PFErrorRef error) {
          auto self = weak.lock();
          if (!self) return;
          if (!connection) return self->interrupts.push_back(error);
          connection->secureUsingClientIdentityAnchorCertificates(identity, anchors);
          connection->setTLSSessionStore(self->sessions);
          self->transport = KXTRemoteTransport::transportWithConnection(connection);
          self->transport->setDelegate(self);
          self->transport->resume();
        });
  }

  void transportDidConnect(const std::shared_ptr<KXTRemoteTransport>& connectedTransport) override {
    ++connects;
    server = std::make_shared<KXTTaskServer>();
    server->setDelegate(weak_from_this());
    server->connectWithClientTransport(connectedTransport);
  }
  void transportDidInterruptWithError(const std::shared_ptr<KXTRemoteTransport>&, const PFErrorRef& error) override {
    interrupts.push_back(error);
  }

  std::shared_ptr<KXTTaskOperation> serverClientSessionOperationForRequest(
      const std::shared_ptr<KXTTaskServer>&, const std::shared_ptr<KXTTaskSession>&,
      const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) override {
    if (!KXTTaskOperation::validateRequest(request, error)) return nullptr;
    ++served;
    return std::make_shared<EmptyOperation>(request);
  }

  bool ended() const { return !interrupts.empty() || (transport && transport->isClosed()); }

  // Where the TLS session given goes and the one offered comes from.
  std::shared_ptr<KXTTLSSessionStore> sessions;
  std::shared_ptr<KXTRemoteTransport> transport;
  std::shared_ptr<KXTTaskServer> server;
  int connects = 0;
  int served = 0;
  std::vector<PFErrorRef> interrupts;
};

// Relays bytes between a dialling peer and `port`, and can add bytes of its
// own towards the listening side: after the first chunk from the dialling
// side (that is, inside the handshake) or on request.
class SpoilingRelay : public std::enable_shared_from_this<SpoilingRelay> {
 public:
  explicit SpoilingRelay(unsigned short target) : target_(target) {}

  bool start() {
    std::weak_ptr<SpoilingRelay> weak = shared_from_this();
    listener_ = KXTTCPListener::listenForConnectionsOnAddressPort(
        "127.0.0.1", 0, nullptr,
        [weak](std::shared_ptr<KXTRemoteConnection> connection) {
          if (auto self = weak.lock()) self->relay(connection);
        },
        nullptr);
    return listener_ != nullptr;
  }
  ~SpoilingRelay() {
    if (listener_) listener_->invalidate();
    for (auto* stream : {dialler_.get(), listening_.get()})
      if (stream) stream->close();
  }

  unsigned short port() const { return listener_->port(); }
  bool isRelaying() const { return listening_ != nullptr; }
  bool hasEnded() const { return ended_; }

  std::vector<std::uint8_t> garbage = std::vector<std::uint8_t>(64, 0xEE);
  bool spoilAfterFirstChunk = false;
  // Sends the garbage towards the listening side now (or after the write in flight).
  void spoil() {
    pendingSpoil_ = true;
    if (!writingToListening_) flushSpoil();
  }

 private:
  void relay(const std::shared_ptr<KXTRemoteConnection>& connection) {
    dialler_ = connection->takePlainByteStream();
    std::weak_ptr<SpoilingRelay> weak = shared_from_this();
    KXTRemoteConnection::connectToHostPort("127.0.0.1", target_, nullptr, [weak](auto target, PFErrorRef) {
      auto self = weak.lock();
      if (!self) return;
      if (!target) return self->end();
      self->listening_ = target->takePlainByteStream();
      self->pump(true);
      self->pump(false);
    });
  }

  // towardsListening: from the dialling side to the listening one.
  void pump(bool towardsListening) {
    if (ended_) return;
    auto& from = towardsListening ? dialler_ : listening_;
    auto& buffer = towardsListening ? up_ : down_;
    std::weak_ptr<SpoilingRelay> weak = shared_from_this();
    from->asyncReadSome(buffer.data(), buffer.size(), [weak, towardsListening](PFErrorRef error, std::size_t bytes) {
      auto self = weak.lock();
      if (!self || self->ended_) return;
      if (error || bytes == 0) return self->end();
      auto& to = towardsListening ? self->listening_ : self->dialler_;
      auto& data = towardsListening ? self->up_ : self->down_;
      if (towardsListening) self->writingToListening_ = true;
      to->asyncWriteAll({{data.data(), bytes}}, [weak, towardsListening](PFErrorRef writeError) {
        auto self = weak.lock();
        if (!self || self->ended_) return;
        if (writeError) return self->end();
        if (towardsListening) {
          self->writingToListening_ = false;
          if (self->spoilAfterFirstChunk) {
            self->spoilAfterFirstChunk = false;
            self->pendingSpoil_ = true;
          }
          if (self->pendingSpoil_) self->flushSpoil();
        }
        self->pump(towardsListening);
      });
    });
  }

  void flushSpoil() {
    if (!listening_ || ended_) return;
    pendingSpoil_ = false;
    writingToListening_ = true;
    std::weak_ptr<SpoilingRelay> weak = shared_from_this();
    listening_->asyncWriteAll({{garbage.data(), garbage.size()}}, [weak](PFErrorRef) {
      if (auto self = weak.lock()) self->writingToListening_ = false;
    });
  }

  void end() {
    ended_ = true;
    if (dialler_) dialler_->close();
    if (listening_) listening_->close();
  }

  unsigned short target_;
  std::shared_ptr<KXTTCPListener> listener_;
  std::unique_ptr<KXTByteStream> dialler_;
  std::unique_ptr<KXTByteStream> listening_;
  std::vector<std::uint8_t> up_ = std::vector<std::uint8_t>(16384);
  std::vector<std::uint8_t> down_ = std::vector<std::uint8_t>(16384);
  bool writingToListening_ = false;
  bool pendingSpoil_ = false;
  bool ended_ = false;
};

}  // namespace lsk_tls_test
