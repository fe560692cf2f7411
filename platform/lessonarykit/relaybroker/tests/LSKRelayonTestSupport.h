#pragma once
// A relay broker on TCP loopback with accounts whose certificates the
// keychain layer made, and the two ends that use it: an account on this
// computer's own connection (a student device, in the tests) and the teacher
// daemon's way through the student daemon stand-in and this computer's relay
// setting, as the class session builds it.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUserDefaults.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTInProcessTransport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRelayonServiceConnectionTerminal.h"
#include "platform/kestrix/KXTRelayonServiceTransport.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/lessonarykit/relay/LSKConcreteRelayonAddressTranslator.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/transport/LSKKestrixNetworkPowerPrimitives.h"
#include "platform/lessonarykit/relay/LSKKestrixRelayonPrimitives.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"
#include "platform/lessonarykit/transport/LSKLearnerdStandIn.h"
#include "platform/lessonarykit/relay/LSKRelayonRequestService.h"
#include "platform/lessonarykit/relay/LSKRelayonServiceClient.h"
#include "platform/lessonarykit/relay/LSKRelayonServiceConfiguration.h"
#include "platform/lessonarykit/requests/LSKRemoteConnectionRequest.h"
#include "platform/lessonarykit/requests/LSKRemoteConnectionResultObject.h"
#include "platform/lessonarykit/relay/LSKRequestPerformerBackedRelayonPrimitives.h"
#include "platform/lessonarykit/relay/LSKServiceClientRelayonPrimitives.h"
#include "platform/lessonarykit/relaybroker/LSKRelayonBroker.h"
#include "platform/kestrix/tests/KXTRecordingTerminalDelegate.h"

namespace lsk_relay_test {

inline LSKIdentityRef makeIdentity(const std::string& commonName) {
  LSKIdentityConfiguration configuration(commonName);
  configuration.setValidityStartDate(PFDate::now().dateByAddingTimeInterval(-60));
  configuration.setValidityInterval(365 * 86400.0);
  return LSKIdentity::makeIdentityWithConfiguration(configuration);
}

inline std::string addressOf(const std::string& vorelID) {
  return *LSKConcreteRelayonAddressTranslator().destinationAddressForVorelID(vorelID);
}

// A task client to a task server in this process, as a request performer.
class ClientPerformer : public PFObject, public LSKRequestPerformingProtocol {
 public:
  explicit ClientPerformer(std::shared_ptr<KXTTaskClient> client) : client_(std::move(client)) {}
  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override {
    return client_->prepareTaskOperationForRequest(request);
  }

 private:
  std::shared_ptr<KXTTaskClient> client_;
};

using TerminalDelegate = KXTRecordingTerminalDelegate;

// Answers a remote-connection request with a fixed response, as a device
// whose user decided.
class RemoteConnectionServer : public KXTTaskServerDelegate {
 public:
  class Operation : public KXTTaskOperation {
   public:
    Operation(std::shared_ptr<KXTTaskRequest> request, std::int64_t response)
        : KXTTaskOperation(std::move(request)), response_(response) {}
    void main() override {
      auto self = sharedAs<Operation>();
      PFRunLoop::main().performBlock([self] {
        auto result = std::make_shared<LSKRemoteConnectionResultObject>();
        result->setResponse(self->response_);
        self->endOperationWithResultObject(result);
      });
    }

   private:
    std::int64_t response_;
  };
  std::int64_t response = 2;
  int served = 0;
  std::shared_ptr<KXTTaskOperation> serverClientSessionOperationForRequest(const std::shared_ptr<KXTTaskServer>&,
                                                                           const std::shared_ptr<KXTTaskSession>&,
                                                                           const std::shared_ptr<KXTTaskRequest>& request,
                                                                           PFErrorRef* error) override {
    if (!KXTTaskOperation::validateRequest(request, error)) return nullptr;
    if (!std::dynamic_pointer_cast<LSKRemoteConnectionRequest>(request)) return nullptr;
    ++served;
    return std::make_shared<Operation>(request, response);
  }
};

// The broker and its accounts.
struct Relay {
  LSKIdentityRef identity = makeIdentity("Lessonary relay");
  std::shared_ptr<LSKRelayonBrokerAccountTable> accounts = std::make_shared<LSKRelayonBrokerAccountTable>();
  std::shared_ptr<LSKRelayonBroker> broker;

  explicit Relay(LSKRelayonBroker::Limits limits = LSKRelayonBroker::Limits()) {
    broker = std::make_shared<LSKRelayonBroker>(accounts, limits);
  }
  ~Relay() { broker->invalidate(); }
  bool listen() {
    PFErrorRef error;
    return broker->listenOnAddressPort("127.0.0.1", 0, identity, &error);
  }
  LSKIdentityRef addAccount(const std::string& vorelID) {
    auto account = makeIdentity("member: " + vorelID);
    accounts->addCertificateForAddress(account->certificate(), addressOf(vorelID));
    return account;
  }
  std::shared_ptr<LSKRelayonServiceClient> clientFor(const LSKIdentityRef& account) const {
    return LSKRelayonServiceClient::clientWithHostPort("127.0.0.1", broker->port(), account, identity->certificate());
  }
};

// One account on its own connection to the relay (a student device here):
// its primitives, the terminal on them, and the task server it serves
// accepted connections with.
struct DirectAccount {
  std::string vorelID;
  std::shared_ptr<LSKRelayonServiceClient> client;
  std::shared_ptr<LSKServiceClientRelayonPrimitives> primitives;
  std::shared_ptr<KXTRelayonServiceConnectionTerminal> terminal;
  std::shared_ptr<TerminalDelegate> delegate = std::make_shared<TerminalDelegate>();
  std::shared_ptr<KXTTaskServer> server = std::make_shared<KXTTaskServer>();
  std::shared_ptr<RemoteConnectionServer> serverDelegate = std::make_shared<RemoteConnectionServer>();

  DirectAccount(const Relay& relay, const LSKIdentityRef& identity, std::string account) : vorelID(std::move(account)) {
    client = relay.clientFor(identity);
    primitives = std::make_shared<LSKServiceClientRelayonPrimitives>(client);
    terminal = std::make_shared<KXTRelayonServiceConnectionTerminal>(
        std::make_shared<LSKKestrixRelayonPrimitives>(primitives, nullptr),
        std::make_shared<LSKKestrixNetworkPowerPrimitives>(), vorelID);
    terminal->setDelegate(delegate);
    server->setDelegate(serverDelegate);
  }
  ~DirectAccount() {
    terminal->invalidate();
    server->invalidate();
    client->invalidate();
  }
  void serveConnections() {
    for (auto& connection : delegate->connections)
      if (connection->isOpen()) server->connectWithClientTransport(std::make_shared<KXTRelayonServiceTransport>(connection));
  }
};

// The teacher daemon's side: relay primitives over the student daemon stand-in
// (which reaches the relay through this computer's relay setting), the
// Kestrix primitives and the terminal on them.
struct TeacherSide {
  std::string vorelID;
  std::shared_ptr<LSKLearnerdStandIn> learnerd = std::make_shared<LSKLearnerdStandIn>();
  std::shared_ptr<KXTTaskClient> learnerdClient = std::make_shared<KXTTaskClient>();
  std::shared_ptr<LSKRequestPerformerBackedRelayonPrimitives> primitives;
  std::shared_ptr<KXTRelayonServiceConnectionTerminal> terminal;
  std::shared_ptr<TerminalDelegate> delegate = std::make_shared<TerminalDelegate>();

  explicit TeacherSide(std::string account) : vorelID(std::move(account)) {
    LSKRelayonRequestService::installSettingsBackedServiceInLearnerdStandIn(*learnerd);
    std::shared_ptr<KXTInProcessTransport> a, b;
    KXTInProcessTransport::makePair(&a, &b);
    learnerd->connectWithClientTransport(b);
    learnerdClient->connectWithTransport(a);
    primitives = std::make_shared<LSKRequestPerformerBackedRelayonPrimitives>(
        std::make_shared<ClientPerformer>(learnerdClient), KXTOperationQueue::lsk_backgroundQueue());
    terminal = std::make_shared<KXTRelayonServiceConnectionTerminal>(
        std::make_shared<LSKKestrixRelayonPrimitives>(primitives, std::make_shared<LSKConcreteRelayonAddressTranslator>()),
        std::make_shared<LSKKestrixNetworkPowerPrimitives>(), vorelID);
    terminal->setDelegate(delegate);
  }
  ~TeacherSide() {
    terminal->invalidate();
    learnerdClient->invalidate();
  }
};

// Writes this computer's relay setting: the broker's address and
// certificate, and `account` added to the keychain.
inline void writeRelaySetting(const Relay& relay, const LSKIdentityRef& account) {
  PFUserDefaults defaults(LSKRelayonServiceSuiteName);
  auto keychain = LSKKeychainProvider::sharedProvider().keychain();
  auto persistentID = keychain->addIdentityToAccessGroup(*account, "com.vorel.lessonary.relayon");
  EXPECT_TRUE(defaults.setObjectForKey(PFValue("127.0.0.1:" + std::to_string(relay.broker->port())), LSKRelayonServiceAddressKey));
  EXPECT_TRUE(defaults.setObjectForKey(PFValue(relay.identity->certificate()->dataRepresentation()), LSKRelayonServiceCertificateKey));
  EXPECT_TRUE(defaults.setObjectForKey(PFValue(*persistentID), LSKRelayonAccountIdentityKey));
}

inline void clearRelaySetting() {
  PFUserDefaults defaults(LSKRelayonServiceSuiteName);
  EXPECT_TRUE(defaults.removeObjectForKey(LSKRelayonServiceAddressKey));
  EXPECT_TRUE(defaults.removeObjectForKey(LSKRelayonServiceCertificateKey));
  EXPECT_TRUE(defaults.removeObjectForKey(LSKRelayonAccountIdentityKey));
  PFErrorRef ignored;
  LSKRelayonServiceClient::sharedClient(&ignored);  // drops the process's client
}

}  // namespace lsk_relay_test
