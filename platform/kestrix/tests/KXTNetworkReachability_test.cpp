/*
 * Checks reachability at three levels: a static function that reads the text of two routing
 * tables, an object fed by a replaceable answer function, and an object that asks the system. The
 * middle test drives changes by hand: it flips the answer, says it may have changed, runs the main
 * loop and compares what the recorder has collected. The answer function is set through a static
 * call and so outlives any one object, which is why the test that replaces it ends by setting
 * nullptr.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTNetworkReachability.h"

namespace {

constexpr const char* kIPv4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(KXTNetworkReachabilityTest, DefaultRouteInEitherTable) {
  // Destination and mask are both zero, so the row matches any address, and flags 0003 carry both
  // the up bit (1) and the gateway bit (2).
  const std::string v4Default = std::string(kIPv4Header) + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
  // Up (0001), but with a nonzero destination and mask it covers one subnet only and must not
  // count.
  const std::string v4LinkOnly = std::string(kIPv4Header) + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
  // Same row as the default route except for flags 0002: the up bit is clear, so it must not
  // count.
  const std::string v4Down = std::string(kIPv4Header) + "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n";
  const std::string zero(32, '0');
  // Flags are the last number before the interface name: 00000003 here, while the reject row has
  // 00200200, where the up bit is clear.
  const std::string v6Default = zero + " 00 " + zero + " 00 fd000000000000000000000000000001 00000400 00000002 00000000 00000003 eth0\n";
  // The kernel's own unreachable default on the loopback interface.
  const std::string v6Reject = zero + " 00 " + zero + " 00 " + zero + " ffffffff 00000001 00000000 00200200 lo\n";
  struct Case {
    std::string v4, v6;
    bool reachable;
  } cases[] = {
      {v4Default, "", true},       {v4LinkOnly, "", false}, {v4Down, "", false}, {kIPv4Header, v6Default, true},
      {v4LinkOnly, v6Reject, false}, {"", "", false},        {"garbage\nmore garbage\n", "x y z\n", false},
  };
  // Either table is enough: a bare IPv4 header with the IPv6 default gives true. Empty text and
  // malformed lines give false.
  for (const auto& c : cases)
    EXPECT_EQ(KXTNetworkReachability::routeTablesHaveDefaultRoute(c.v4, c.v6), c.reachable) << c.v4 << c.v6;
}

struct Recorder : KXTNetworkReachabilityDelegate {
  std::vector<bool> answers;
  // The callback brings no answer of its own, so the recorder stores what the object says at the
  // moment of the call.
  void reachabilityDidChange(const std::shared_ptr<KXTNetworkReachability>& reachability) override {
    EXPECT_TRUE(PFIsMainThread());
    answers.push_back(reachability->isReachable());
  }
};

// Only a changed answer is told, on a later turn, and only while scheduled.
TEST(KXTNetworkReachabilityTest, ScheduledObjectTellsItsDelegateOfChanges) {
  bool up = true;
  // The lambda reads `up` by reference, so assigning `up` changes the answer without a second
  // setAnswer.
  KXTNetworkReachability::setAnswer([&] { return up; });
  auto recorder = std::make_shared<Recorder>();
  auto reachability = KXTNetworkReachability::reachabilityForInternetConnection();
  reachability->setDelegate(recorder);
  reachability->scheduleInMainRunLoop();
  EXPECT_TRUE(reachability->isReachable());

  up = false;
  KXTNetworkReachability::answerMayHaveChanged();
  EXPECT_TRUE(recorder->answers.empty()) << "never inline";
  PFRunLoop::main().runPending();
  EXPECT_EQ(recorder->answers, std::vector<bool>{false});
  KXTNetworkReachability::answerMayHaveChanged();  // the same answer
  PFRunLoop::main().runPending();
  EXPECT_EQ(recorder->answers, std::vector<bool>{false});

  reachability->unschedule();
  up = true;
  KXTNetworkReachability::answerMayHaveChanged();
  PFRunLoop::main().runPending();
  EXPECT_EQ(recorder->answers, std::vector<bool>{false});
  EXPECT_TRUE(reachability->isReachable()) << "asked afresh when not scheduled";
  KXTNetworkReachability::setAnswer([] { return false; });
  EXPECT_FALSE(reachability->isReachable());
  KXTNetworkReachability::setAnswer(nullptr);
}

// This machine has a default route; the object that watches the routing
// table says so too.
TEST(KXTNetworkReachabilityTest, SystemAnswerFromTheRoutingTable) {
  auto reachability = KXTNetworkReachability::reachabilityForInternetConnection();
  // Asked before scheduling, so that the one-off answer can be compared with the scheduled one.
  const bool unscheduled = reachability->isReachable();
  reachability->scheduleInMainRunLoop();
  EXPECT_EQ(reachability->isReachable(), unscheduled);
  EXPECT_NE(reachability->description().find(unscheduled ? "reachable" : "not reachable"), std::string::npos);
}

}  // namespace
