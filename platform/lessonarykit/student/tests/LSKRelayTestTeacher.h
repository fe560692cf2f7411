#pragma once
// A teacher that reaches its students through the relay service, for the
// simulated devices' tests: its own account's connection to the service (a
// relay client over mutual TLS), a connection terminal that invites student
// accounts to its class session, and each spliced connection handed to the
// test teacher, which asks the student first and joins the class only once
// the student accepted (as the daemon's relay path does).

#include <memory>
#include <string>
#include <vector>

#include "platform/kestrix/KXTRelayonServiceConnectionTerminal.h"
#include "platform/kestrix/KXTRelayonServiceConnectionTerminalDelegate.h"
#include "platform/kestrix/KXTRelayonServiceTransport.h"
#include "platform/lessonarykit/transport/LSKKestrixNetworkPowerPrimitives.h"
#include "platform/lessonarykit/relay/LSKKestrixRelayonPrimitives.h"
#include "platform/lessonarykit/relay/LSKRelayonServiceClient.h"
#include "platform/lessonarykit/relay/LSKServiceClientRelayonPrimitives.h"
#include "platform/lessonarykit/relay/LSKVSMClassSessionInvitation.h"
#include "platform/lessonarykit/student/tests/LSKTestTeacher.h"

class LSKRelayTestTeacher : public KXTRelayonServiceConnectionTerminalDelegate,
                            public std::enable_shared_from_this<LSKRelayTestTeacher> {
 public:
  std::shared_ptr<LSKTestTeacher> teacher = std::make_shared<LSKTestTeacher>(LSKTestTeacher::makeSession());
  std::shared_ptr<LSKRelayonServiceClient> client;
  std::shared_ptr<KXTRelayonServiceConnectionTerminal> terminal;
  // Links of the spliced connections, in order.
  std::vector<std::shared_ptr<LSKTestTeacher::Link>> links;
  std::vector<PFErrorRef> rejections;
  bool resumed = false;

  // `account` is the teacher's account at the service; `identity` its
  // certificate there; `serviceCertificate` the service's.
  void start(const std::string& host, unsigned short port, const std::string& account, LSKIdentityRef identity,
             LSKCertificateRef serviceCertificate) {
    client = LSKRelayonServiceClient::clientWithHostPort(host, port, std::move(identity), std::move(serviceCertificate));
    terminal = std::make_shared<KXTRelayonServiceConnectionTerminal>(
        std::make_shared<LSKKestrixRelayonPrimitives>(std::make_shared<LSKServiceClientRelayonPrimitives>(client), nullptr),
        std::make_shared<LSKKestrixNetworkPowerPrimitives>(), account);
    terminal->setDelegate(weak_from_this());
    terminal->resume();
  }
  ~LSKRelayTestTeacher() override { stop(); }
  void stop() {
    for (auto& link : teacher->links) link->client->invalidate();
    if (terminal) terminal->invalidate();
    if (client) client->invalidate();
  }

  // Invites a student account to this teacher's class session.
  std::string invite(const std::string& studentAccount) {
    return terminal->inviteVorelIDToConnectUserInfo(
        studentAccount, LSKVSMClassSessionInvitation(teacher->session(), "teacher-1").dictionaryValue());
  }

  void serviceConnectionTerminalDidResume(const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&) override {
    resumed = true;
  }
  void serviceConnectionTerminalEstablishedConnection(const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&,
                                                      const KXTRelayonServiceConnectionRef& connection) override {
    teacher->acceptTransport(std::make_shared<KXTRelayonServiceTransport>(connection), false, true);
    links.push_back(teacher->links.back());
  }
  void serviceConnectionTerminalShouldEstablishConnectionResponseHandler(
      const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&, const KXTRelayonServiceConnectionMetadataRef&,
      ResponseHandler handler) override {
    handler(false);  // a teacher takes no invitations
  }
  bool serviceConnectionTerminalShouldTrustVorelID(const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&,
                                                   const std::string&) override {
    return true;
  }
  void serviceConnectionTerminalReceivedRejectionWithMetadataError(
      const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&, const KXTRelayonServiceConnectionMetadataRef&,
      const PFErrorRef& error) override {
    rejections.push_back(error);
  }
};
