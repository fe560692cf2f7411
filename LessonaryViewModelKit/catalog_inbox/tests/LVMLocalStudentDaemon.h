#pragma once
// This computer's student daemon in a test: a stand-in reached over an
// in-process transport, connected when made. Tests add the handlers of the
// requests they answer to `server`.

#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTInProcessTransport.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/transport/LSKLearnerdStandIn.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class LVMLocalStudentDaemon : public PFObject, public LSKRequestPerformingProtocol {
 public:
  LVMLocalStudentDaemon() : server(std::make_shared<LSKLearnerdStandIn>()) {
    std::shared_ptr<KXTInProcessTransport> mine, theirs;
    KXTInProcessTransport::makePair(&mine, &theirs);
    server->connectWithClientTransport(theirs);
    client = std::make_shared<KXTTaskClient>();
    client->connectWithTransport(mine);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return client->isConnected(); }));
  }
  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override {
    return client->prepareTaskOperationForRequest(request);
  }

  std::shared_ptr<LSKLearnerdStandIn> server;
  std::shared_ptr<KXTTaskClient> client;
};
