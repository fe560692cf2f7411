// The app's daemon proxy may be let go of on a worker thread (an operation
// that held it ending on a background queue): its connection still closes,
// on the main thread, as when it is let go of there.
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

}  // namespace mentorix_daemon_proxy_release_test
