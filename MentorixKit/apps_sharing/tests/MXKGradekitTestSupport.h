/*
 * Joins a task server and a task client in one process by a pair of transports. A request passed
 * to start() or perform() travels through the client to the server, which asks the test object for
 * a handler; the object finds it by class name, validates the request and keeps the handler for
 * the tests to look at. Notifications come back through the client and are collected in order.
 * Call connect() before the first request and disconnect() when done. The provider struct keeps a
 * fake provider registered for as long as it lives.
 */
#pragma once
// Test support: the progress-context operations served over an in-process
// task connection, as the daemon serves them, so results and notifications
// cross the wire; fake providers registered in the test home.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKFetchGradekitApplicationContextTreesOperation.h"
#include "MentorixKit/apps_sharing/MXKFetchPrintableGradekitContextProviderServicesOperation.h"
#include "MentorixKit/apps_sharing/MXKGradekitContextSyncingStateOperations.h"
#include "MentorixKit/apps_sharing/MXKGradekitUpdateDescendantsForContextOperation.h"
#include "MentorixKit/apps_sharing/MXKObserveGradekitDataStoreOperation.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/gradekit/testing/GKTFakeContextProvider.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskServer.h"

// Serves as delegate on both sides: it makes handlers for the server and receives notifications
// for the client. It passes itself on through sharedAs, so create it with make_shared and call
// connect() afterwards, not from the constructor.
class MXKGradekitTestServer : public PFObject,
                              public KXTTaskServerDelegate,
                              public KXTTaskOperationNotificationDelegate {
 public:
  MXKGradekitTestServer() {
    // The key is the text that className() gives for the request, and the entry supplies both the
    // validator and the factory. A request type without a row here gets no handler.
    table_ = {
        {"MXKFetchPrintableGradekitContextProviderServicesRequest",
         KXTTaskOperationClass::of<MXKFetchPrintableGradekitContextProviderServicesOperation>()},
        {"MXKGradekitUpdateDescendantsForContextRequest",
         KXTTaskOperationClass::of<MXKGradekitUpdateDescendantsForContextOperation>()},
        {"MXKFetchGradekitApplicationContextTreesRequest",
         KXTTaskOperationClass::of<MXKFetchGradekitApplicationContextTreesOperation>()},
        {"MXKObserveGradekitDataStoreRequest", KXTTaskOperationClass::of<MXKObserveGradekitDataStoreOperation>()},
        {"MXKFetchGradekitContextSyncingStateRequest",
         KXTTaskOperationClass::of<MXKFetchGradekitContextSyncingStateOperation>()},
        {"MXKSetGradekitContextSyncingStateRequest",
         KXTTaskOperationClass::of<MXKSetGradekitContextSyncingStateOperation>()},
    };
  }

  void connect() {
    server_ = std::make_shared<KXTTaskServer>();
    // The delegate is set before the transport is connected, so no request can arrive while there
    // is nobody to make its handler.
    server_->setDelegate(sharedAs<MXKGradekitTestServer>());
    KXTTransportRef mine, theirs;
    KXTRemoteTransport::createRemoteTransportPairWithTransportAndTransport(&mine, &theirs);
    server_->connectWithClientTransport(theirs);
    client_ = std::make_shared<KXTTaskClient>();
    client_->connectWithTransport(mine);
    // ASSERT returns from the enclosing function, which must be void for that; a failure here
    // leaves connect() but does not by itself stop the caller.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return client_->isConnected(); }));
  }

  void disconnect() {
    // The null checks let this run even if connect() was not called or stopped early.
    if (client_) client_->invalidate();
    if (server_) server_->invalidate();
    // Runs what the two invalidations left on the main loop while the server and client still
    // exist.
    PFRunLoop::main().runPending();
  }

  // Started; the caller waits for it.
  std::shared_ptr<KXTRemoteTaskOperation> start(const std::shared_ptr<KXTTaskRequest>& request) {
    auto operation = client_->prepareTaskOperationForRequest(request);
    // Set before the operation is queued, so that even the first notification finds its receiver.
    operation->setNotificationDelegate(sharedAs<MXKGradekitTestServer>());
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    return operation;
  }

  std::shared_ptr<KXTRemoteTaskOperation> perform(const std::shared_ptr<KXTTaskRequest>& request) {
    auto operation = start(request);
    // EXPECT lets the function return when the wait runs out; the caller then holds an operation
    // that has not finished.
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    return operation;
  }

  std::shared_ptr<KXTTaskOperation> serverClientSessionOperationForRequest(const std::shared_ptr<KXTTaskServer>&,
                                                                           const std::shared_ptr<KXTTaskSession>&,
                                                                           const std::shared_ptr<KXTTaskRequest>& request,
                                                                           PFErrorRef* error) override {
    auto it = table_.find(request->className());
    // An unknown class leaves the error untouched, while a failed validation has filled it in.
    // Both return null, which tells the server there is no handler.
    if (it == table_.end()) return nullptr;
    if (!it->second.validateRequest(request, error)) return nullptr;
    auto operation = it->second.makeWithRequest(request);
    // Handlers are kept in order of arrival, so at(0) is the first and back() the latest. Refused
    // requests leave no entry, so an index counts accepted requests.
    served.push_back(operation);
    return operation;
  }

  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>&,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override {
    // Operations started here share this one list, so a test running several at once cannot tell
    // from it which one posted.
    notifications.emplace_back(name, userInfo);
  }

  std::vector<std::shared_ptr<KXTTaskOperation>> served;
  std::vector<std::pair<std::string, PFValue::Dictionary>> notifications;

 private:
  std::map<std::string, KXTTaskOperationClass> table_;
  std::shared_ptr<KXTTaskServer> server_;
  std::shared_ptr<KXTTaskClient> client_;
};

// A fake provider serving a small tree under the test home.
struct MXKGradekitTestProvider {
  // The test and the host share this object, so a test can change its answers or errors after it
  // has been registered.
  std::shared_ptr<GKTFakeContextProvider> fake = std::make_shared<GKTFakeContextProvider>();
  std::shared_ptr<GKTContextProviderHost> host;

  MXKGradekitTestProvider(const std::string& name, const std::string& app) {
    // The empty path is the main context and carries the provider's name as its title. c1 has one
    // section below it, so an update of c1 covers two of the four contexts.
    fake->tree = {GKTFakeContextProvider::context({}, name, 0), GKTFakeContextProvider::context({"c1"}, "Chapter 1", 1),
                  GKTFakeContextProvider::context({"c1", "s1"}, "Section 1", 0),
                  GKTFakeContextProvider::context({"c2"}, "Chapter 2", 2)};
    PFErrorRef error;
    host = GKTContextProviderHost::hostWithDescription(GKTFakeContextProvider::description(name, app), fake, &error);
    // A constructor cannot use ASSERT, because that returns a value-less statement; the failure is
    // recorded and the destructor copes with a null host.
    EXPECT_NE(host, nullptr) << PFVerboseDescription(error);
  }
  ~MXKGradekitTestProvider() {
    // Providers are locals of a test body, so they are withdrawn before the fixture's TearDown
    // disconnects the server.
    if (host) host->invalidate();
  }
};
