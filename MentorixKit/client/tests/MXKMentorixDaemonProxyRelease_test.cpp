// The app's daemon proxy may be let go of on a worker thread (an operation
// that held it ending on a background queue): its connection still closes,
// on the main thread, as when it is let go of there, and the transport
// provider it may hold last (here the in-process daemon, whose server must
// be invalidated on the main thread) goes there too.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "MentorixKit/client/tests/MXKClientTestSupport.h"

namespace mentorix_daemon_proxy_release_test {

using mxk_client_test::FakeDaemon;

class MentorixDaemonProxyReleaseTest : public mxk_client_test::ClientTest {};

TEST_F(MentorixDaemonProxyReleaseTest, TheLastReferenceGoneOnAWorkerThreadClosesTheConnectionOnTheMainThread) {
  for (bool onWorker : {false, true}) {
    SCOPED_TRACE(onWorker ? "released on a worker thread" : "released on the main thread");
    auto daemon = FakeDaemon::make();
    auto proxy = daemon->connectProxy();
    ASSERT_TRUE(runUntil([&] { return daemon->server()->clientSessions().size() == 1; }));
    if (onWorker) {
      std::thread worker([held = std::move(proxy)]() mutable { held.reset(); });
      worker.join();
    } else {
      proxy.reset();
    }
    EXPECT_TRUE(runUntil([&] { return daemon->server()->clientSessions().empty(); }));
  }
}

TEST_F(MentorixDaemonProxyReleaseTest, ATransportProviderHeldOnlyByTheProxyGoesOnTheMainThread) {
  auto daemon = FakeDaemon::make();
  auto proxy = daemon->connectProxy();
  ASSERT_TRUE(runUntil([&] { return daemon->server()->clientSessions().size() == 1; }));
  std::weak_ptr<FakeDaemon> weakDaemon = daemon;
  daemon.reset();
  ASSERT_FALSE(weakDaemon.expired());
  std::thread worker([held = std::move(proxy)]() mutable { held.reset(); });
  worker.join();
  EXPECT_TRUE(runUntil([&] { return weakDaemon.expired(); }));
}

}  // namespace mentorix_daemon_proxy_release_test
