#pragma once
// What the app-side controller tests share: a fake daemon (a task server in
// this process that answers the requests a test scripts and records them,
// everything else with the framework's 501), reached by a real daemon proxy
// over an in-process transport, so every request and answer is archived and
// read back the way the app and the daemon exchange them.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTInProcessTransport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/kestrix/KXTTaskServerDelegate.h"
#include "platform/kestrix/KXTTaskSession.h"
#include "platform/lessonarykit/transport/LSKTransportProviding.h"

namespace mxk_client_test {

// One request being served: the test's handler ends it now or later.
class FakeTask : public KXTTaskOperation {
 public:
  using Handler = std::function<void(FakeTask&)>;
  FakeTask(std::shared_ptr<KXTTaskRequest> request, Handler handler)
      : KXTTaskOperation(std::move(request)), handler_(std::move(handler)) {}
  // The request a pair or device wrapper carries, else the request itself.
  std::shared_ptr<KXTTaskRequest> innerRequest() const {
    if (auto pair = std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(request())) return pair->remoteRequest();
    if (auto device = std::dynamic_pointer_cast<MXKRemoteDeviceRequest>(request())) return device->remoteRequest();
    return request();
  }
  template <class T>
  std::shared_ptr<T> requestAs() const {
    return std::dynamic_pointer_cast<T>(innerRequest());
  }

 protected:
  void main() override {
    auto self = sharedAs<FakeTask>();
    PFRunLoop::main().performBlock([self] { self->handler_(*self); });
  }

 private:
  Handler handler_;
};

class FakeDaemon : public PFObject, public KXTTaskServerDelegate, public LSKTransportProviding {
 public:
  static std::shared_ptr<FakeDaemon> make() {
    auto daemon = std::make_shared<FakeDaemon>();
    daemon->server_->setDelegate(daemon->weakAs<FakeDaemon>());
    return daemon;
  }
  ~FakeDaemon() override {
    for (const auto& weak : tasks)
      if (auto task = weak.lock(); task && !task->isFinished()) task->cancel();
    server_->invalidate();
  }

  // By the class of the request the app sent (a wrapper's, for wrapped ones).
  std::map<std::string, FakeTask::Handler> handlers;
  // By the class of the wrapped request, for pair and device requests.
  std::map<std::string, FakeTask::Handler> deviceHandlers;
  std::vector<std::string> requestClasses;
  std::vector<std::weak_ptr<FakeTask>> tasks;

  // A proxy connected to this daemon.
  std::shared_ptr<MXKMentorixDaemonProxy> connectProxy() {
    auto proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, false,
                                                                               sharedAs<FakeDaemon>());
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return proxy->currentStateName() == "Connected"; }));
    return proxy;
  }
  void fetchTransportWithCompletion(Completion completion) override {
    std::shared_ptr<KXTInProcessTransport> appEnd, daemonEnd;
    KXTInProcessTransport::makePair(&appEnd, &daemonEnd);
    server_->connectWithClientTransport(daemonEnd);
    PFRunLoop::main().performBlock([completion, appEnd] { completion(appEnd, nullptr); });
  }
  // A notification to every app.
  void post(const std::string& name, const PFValue::Dictionary& userInfo = {}) {
    server_->postNotificationWithName(name, userInfo);
  }
  std::size_t count(const std::string& className) const {
    return static_cast<std::size_t>(std::count(requestClasses.begin(), requestClasses.end(), className));
  }
  const std::shared_ptr<KXTTaskServer>& server() const { return server_; }

  std::shared_ptr<KXTTaskOperation> serverClientSessionOperationForRequest(const std::shared_ptr<KXTTaskServer>&,
                                                                         const std::shared_ptr<KXTTaskSession>&,
                                                                         const std::shared_ptr<KXTTaskRequest>& request,
                                                                         PFErrorRef*) override {
    std::string name = request->className();
    const FakeTask::Handler* handler = nullptr;
    std::shared_ptr<KXTTaskRequest> inner;
    if (auto pair = std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(request)) inner = pair->remoteRequest();
    if (auto device = std::dynamic_pointer_cast<MXKRemoteDeviceRequest>(request)) inner = device->remoteRequest();
    if (inner) {
      name += "/" + inner->className();
      if (auto it = deviceHandlers.find(inner->className()); it != deviceHandlers.end()) handler = &it->second;
    } else if (auto it = handlers.find(name); it != handlers.end()) {
      handler = &it->second;
    }
    requestClasses.push_back(name);
    if (!handler) return nullptr;  // 501
    auto task = std::make_shared<FakeTask>(request, *handler);
    tasks.push_back(task);
    return task;
  }
  void serverClientSessionEnqueueOperation(const std::shared_ptr<KXTTaskServer>&, const std::shared_ptr<KXTTaskSession>&,
                                           const std::shared_ptr<KXTTaskOperation>& operation) override {
    operation->start();
  }

 private:
  std::shared_ptr<KXTTaskServer> server_ = std::make_shared<KXTTaskServer>();
};

// Set up once per test binary's test: primitives and a fresh whiteboard.
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override { MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>()); }
  bool runUntil(const std::function<bool()>& predicate) { return PFRunMainLoopUntil(predicate); }
  // A round trip through `proxy` (a request nobody serves): everything the
  // app sent before has reached the daemon, and answers sent before the
  // reply have been delivered.
  void barrier(const std::shared_ptr<MXKMentorixDaemonProxy>& proxy) {
    auto operation = proxy->operationForRequest(std::make_shared<MXKFetchMentorixDaemonStateRequest>());
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    ASSERT_TRUE(runUntil([&] { return operation->isFinished(); }));
    PFRunLoop::main().runPending();
  }
};

}  // namespace mxk_client_test
