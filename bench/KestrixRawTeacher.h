#pragma once
// The teacher's end of the raw limit: a mutual-TLS listener on loopback
// whose every accepted connection becomes a task client of `delegate`, kept
// in `clients`, with nothing of the product's between the wire and it.

#include <memory>
#include <vector>

#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTTCPListener.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKTrustEvaluationPolicies.h"

namespace lessonary_bench {

// Nothing when it cannot listen; `clients` must outlive the listener.
inline std::shared_ptr<KXTTCPListener> listenAsRawTeacher(const std::shared_ptr<LSKIdentity>& teacher,
                                                          const std::shared_ptr<LSKIdentity>& student,
                                                          std::shared_ptr<KXTTaskClientDelegate> delegate,
                                                          std::vector<std::shared_ptr<KXTTaskClient>>& clients) {
  return KXTTCPListener::listenForConnectionsOnAddressPort(
      "127.0.0.1", 0, nullptr,
      [teacher, student, delegate, &clients](std::shared_ptr<KXTRemoteConnection> connection) {
        connection->setTrustPolicies(LSKTrustEvaluationPolicies::defaultPoliciesForClientEvaluation());
        connection->secureUsingServerIdentityTrustedCertificates(teacher, {student->certificate()});
        auto client = std::make_shared<KXTTaskClient>();
        client->setDelegate(delegate);
        client->connectWithTransport(KXTRemoteTransport::transportWithConnection(connection));
        clients.push_back(client);
      },
      nullptr);
}

}  // namespace lessonary_bench
