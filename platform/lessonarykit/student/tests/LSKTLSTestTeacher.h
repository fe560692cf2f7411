#pragma once
// The teacher's end of mutual TLS for the simulated devices' tests: a TCP
// listener on loopback that secures every connection with the teacher's
// identity, the device certificates it trusts and the class session's
// rules for device certificates, as the daemon's device connections do. A trusted device goes to the test teacher for the class;
// an unknown one is served with an invitation while the teacher invites,
// else refused.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTRemoteTransportDelegate.h"
#include "platform/kestrix/KXTTCPListener.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/keychain/LSKTrustEvaluationPolicies.h"
#include "platform/lessonarykit/student/tests/LSKTestTeacher.h"

class LSKTLSTestTeacher : public KXTTransportDelegate,
                          public KXTRemoteTransportDelegate,
                          public std::enable_shared_from_this<LSKTLSTestTeacher> {
 public:
  struct Invited {
    std::shared_ptr<LSKTestTeacher::Link> link;
    LSKCertificateRef deviceCertificate;
  };

  std::shared_ptr<LSKTestTeacher> teacher = std::make_shared<LSKTestTeacher>(LSKTestTeacher::makeSession());
  LSKIdentityRef identity = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("leader.teacher"));
  // Read as each connection is accepted.
  std::vector<KXTTLSCertificateRef> trusted;
  bool invites = false;
  // Transports handed to the teacher, in that order.
  std::vector<std::shared_ptr<KXTRemoteTransport>> served;
  std::vector<Invited> invited;
  std::size_t refused = 0;
  std::size_t failedHandshakes = 0;
  std::shared_ptr<KXTTCPListener> listener;

  ~LSKTLSTestTeacher() override { stop(); }

  bool listen() {
    PFErrorRef error;
    std::weak_ptr<LSKTLSTestTeacher> weak = shared_from_this();
    listener = KXTTCPListener::listenForConnectionsOnAddressPort(
        "127.0.0.1", 0, nullptr,
        [weak](std::shared_ptr<KXTRemoteConnection> connection) {
          if (auto self = weak.lock()) self->accept(connection);
        },
        &error);
    return listener != nullptr;
  }
  unsigned short port() const { return listener->port(); }
  std::string address() const { return "127.0.0.1:" + std::to_string(port()); }

  // Trusts the device of every invitation that ended with it enrolled.
  void trustEnrolledDevices() {
    for (const auto& entry : invited) {
      const auto& invitation = entry.link->invitation;
      if (!invitation || !invitation->isFinished() || invitation->error()) continue;
      bool known = false;
      for (const auto& certificate : trusted) known |= certificate->dataRepresentation() == entry.deviceCertificate->dataRepresentation();
      if (!known) trusted.push_back(entry.deviceCertificate);
    }
  }

  void stop() {
    for (auto& link : teacher->links) link->client->invalidate();
    for (auto& transport : securing_) transport->invalidate();
    securing_.clear();
    if (listener) listener->invalidate();
  }

  void transportDidConnect(const std::shared_ptr<KXTRemoteTransport>& transport) override {
    handOver(transport);
    served.push_back(transport);
    teacher->acceptTransport(transport);
  }
  void transportDidInterruptWithError(const std::shared_ptr<KXTRemoteTransport>& transport, const PFErrorRef&) override {
    ++failedHandshakes;
    std::erase(securing_, transport);
    transport->invalidate();
  }
  void transportEncounteredTrustDecisionWhileTryingToSecure(const std::shared_ptr<KXTRemoteTransport>& transport,
                                                            const KXTPeerTrustRef& trust) override {
    auto keep = transport;
    handOver(keep);
    if (!invites) {
      ++refused;
      keep->respondWithDecisionToAllowUntrustedConnection(false);
      return;
    }
    keep->respondWithDecisionToAllowUntrustedConnection(true);
    served.push_back(keep);
    teacher->acceptTransport(keep, true);
    invited.push_back({teacher->links.back(), LSKCertificate::certificateWithData(trust->leafCertificateData())});
  }

 private:
  void accept(const std::shared_ptr<KXTRemoteConnection>& connection) {
    // The class session's own rules for a device's certificate.
    connection->setTrustPolicies(LSKTrustEvaluationPolicies::defaultPoliciesForClientEvaluation());
    connection->secureUsingServerIdentityTrustedCertificates(identity, trusted);
    connection->setGivesUntrustedPeersTLSSessionTickets(true);
    auto transport = KXTRemoteTransport::transportWithConnection(connection);
    transport->setDelegate(weak_from_this());
    transport->setRemoteTransportDelegate(weak_from_this());
    securing_.push_back(transport);
    transport->resume();
  }
  // As the class session does: stop reading, let go, then answer.
  void handOver(const std::shared_ptr<KXTRemoteTransport>& transport) {
    transport->suspend();
    transport->setDelegate({});
    transport->setRemoteTransportDelegate({});
    std::erase(securing_, transport);
  }

  std::vector<std::shared_ptr<KXTRemoteTransport>> securing_;
};
