// The principal object: primitives first, then admin transports to the
// shared daemon in the order they were accepted.

#include <gtest/gtest.h>

#include <thread>

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "extension_host/MXDConcreteDisplayScalePrimitives_Varnix.h"
#include "extension_host/MXDConcreteQPFPrimitives.h"
#include "extension_host/MXDConcreteWorkspacePrimitives_Varnix.h"
#include "extension_host/MentorixExtension.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTRemoteTransport.h"

namespace {
// Hands out one given transport, once.
class OneTransportProvider : public LSKTransportProviding {
 public:
  explicit OneTransportProvider(KXTTransportRef transport) : transport_(std::move(transport)) {}
  void fetchTransportWithCompletion(Completion completion) override {
    // The exchange happens as the call is made, not when the block runs, so the transport is gone
    // from the member at once. A second fetch therefore captures null and is answered with
    // ECONNREFUSED, even if the first has not been delivered yet.
    PFDispatchMain([transport = std::exchange(transport_, nullptr), completion = std::move(completion)] {
      if (transport) return completion(transport, nullptr);
      completion(nullptr, PFError::posixError(ECONNREFUSED));
    });
  }

 private:
  KXTTransportRef transport_;
};
}  // namespace

TEST(MentorixExtension, InstallsTheDesktopPrimitivesAndKeepsTheOtherDefaults) {
  // The extension is built first, because its construction puts the desktop primitives in place;
  // they are then read back through MXK::P().
  auto extension = std::make_shared<MentorixExtension>();
  auto primitives = MXK::P();
  // The casts check the concrete class, since a plain null check would also accept some other
  // default.
  EXPECT_TRUE(std::dynamic_pointer_cast<MXDConcreteWorkspacePrimitives_Varnix>(primitives->workspace()));
  EXPECT_TRUE(std::dynamic_pointer_cast<MXDConcreteQPFPrimitives>(primitives->QPF()));
  EXPECT_TRUE(std::dynamic_pointer_cast<MXDConcreteDisplayScalePrimitives_Varnix>(primitives->displayScale()));
  // These three have no implementation here and must stay null, while the group below needs only
  // to be present.
  EXPECT_FALSE(primitives->analytics());
  EXPECT_FALSE(primitives->networkPermission());
  EXPECT_FALSE(primitives->vorelIDAuthentication());
  EXPECT_TRUE(primitives->UI() && primitives->fileSystem() && primitives->mxkTimer() && primitives->platform());
}

TEST(MentorixExtension, HandsAdminTransportsFromAnyThreadToTheDaemon) {
  PFTestHome home;
  auto extension = std::make_shared<MentorixExtension>();
  std::vector<std::shared_ptr<MXKMentorixDaemonProxy>> proxies;
  std::vector<KXTTransportRef> daemonEnds;
  for (int i = 0; i < 2; ++i) {
    KXTTransportRef appEnd, daemonEnd;
    // Each pass makes its own connected pair, so each proxy can be answered only through the
    // daemon end created with it.
    KXTRemoteTransport::createRemoteTransportPairWithTransportAndTransport(&appEnd, &daemonEnd);
    daemonEnds.push_back(daemonEnd);
    proxies.push_back(MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(
        std::nullopt, false, std::make_shared<OneTransportProvider>(appEnd)));
  }
  // The host accepts on threads of its own.
  std::thread([&] {
    // The main thread is blocked in join meanwhile, so accepting a transport must not wait for
    // work on the main thread, or both would stop for good.
    for (const auto& end : daemonEnds) extension->didAcceptAdminTransport(end);
  }).join();
  daemonEnds.clear();  // the hand-over keeps them alive

  for (const auto& proxy : proxies) {
    // The request waits for the connection, and the loop runs it for both proxies, so handing over
    // only the first transport would fail the test.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return proxy->currentStateName() == "Connected"; }));
    auto operation = proxy->operationForRequest(std::make_shared<MXKFetchMentorixDaemonStateRequest>());
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    // A failed request yields no object of this type, so the cast gives null and the operation's
    // error is printed.
    EXPECT_TRUE(std::dynamic_pointer_cast<MXKFetchMentorixDaemonStateResultObject>(operation->resultObject()))
        << PFVerboseDescription(operation->error());
  }
}
