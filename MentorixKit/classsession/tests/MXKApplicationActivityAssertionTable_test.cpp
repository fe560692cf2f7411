// The apps' activity assertions held in the daemon, and the channel through
// which an app revokes their keep-alive time-outs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <limits>

#include "MentorixKit/classsession/MXKApplicationActivityAssertionTable.h"
#include "MentorixKit/core/observation/MXKKernixNotificationSubscription.h"
#include "MentorixKit/protocol/MXKApplicationActivityAssertionTimeoutRevocationChannel.h"
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

// Each call builds a new request with its own identifier, so two for one process can be held
// together. The default of 300 seconds lies within the accepted range.
std::shared_ptr<MXKApplicationActivityAssertionRequest> assertion(std::int32_t pid, double keepAlive = 300) {
  return std::make_shared<MXKApplicationActivityAssertionRequest>(keepAlive, pid);
}

TEST(MXKApplicationActivityAssertionTable, HoldsByIdentifierAndByProcess) {
  MXKApplicationActivityAssertionTable table;
  auto a1 = assertion(10), a2 = assertion(10), b = assertion(20);
  for (const auto& held : {a1, a2, b}) ASSERT_TRUE(table.addAssertion(held));
  EXPECT_EQ(table.assertionIdentifiersForPID(10).size(), 2u);

  // Plucking hands back the very object that was added and takes it out of the table, so the
  // second try finds nothing.
  EXPECT_EQ(table.pluckAssertionWithIdentifier(a1->assertionIdentifier()), a1);
  EXPECT_FALSE(table.pluckAssertionWithIdentifier(a1->assertionIdentifier())) << "plucked once only";

  table.removeAssertionsForPID(99);
  EXPECT_EQ(table.count(), 2u) << "a process without assertions changes nothing";
  // Only a2 is left for process 10, as a1 was plucked above; b belongs to process 20 and must
  // stay.
  table.removeAssertionsForPID(10);
  EXPECT_FALSE(table.containsAssertionWithIdentifier(a2->assertionIdentifier()));
  EXPECT_TRUE(table.containsAssertionWithIdentifier(b->assertionIdentifier()));
  table.removeAssertion(*b);
  EXPECT_EQ(table.count(), 0u);
}

TEST(MXKApplicationActivityAssertionTable, RefusesWhatAnAppMayGetWrong) {
  MXKApplicationActivityAssertionTable table;
  auto first = assertion(10);
  ASSERT_TRUE(table.addAssertion(first));

  // The same identifier again, as a second send of one request brings it.
  PFErrorRef error;
  EXPECT_FALSE(table.addAssertion(first, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->userInfoValue(kLSKInvalidParameterErrorKey), PFValue("assertionIdentifier"));
  EXPECT_EQ(table.count(), 1u);
  // This pluck also empties the table, so the count of 0 after the loop shows that no refused
  // assertion was kept.
  EXPECT_EQ(table.pluckAssertionWithIdentifier(first->assertionIdentifier()), first) << "the first one is kept";

  // NaN compares false with every bound, so a plain range check can let it through. 3600.5 lies
  // just over the limit, and 1e300 is finite but far too large for an integer of seconds.
  const double refused[] = {std::nan(""), std::numeric_limits<double>::infinity(), -1, 3600.5, 1e300};
  for (double seconds : refused) {
    // Cleared on each pass, so an error left by the previous value cannot satisfy the check below.
    error = nullptr;
    EXPECT_FALSE(table.addAssertion(assertion(10, seconds), &error)) << seconds;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->userInfoValue(kLSKInvalidParameterErrorKey), PFValue("keepAliveTimeOut"));
  }
  EXPECT_EQ(table.count(), 0u);
  // Both ends of the range, 0 and 3600, are accepted.
  EXPECT_TRUE(table.addAssertion(assertion(10, 0)));
  auto longest = assertion(10, 3600);
  EXPECT_TRUE(table.addAssertion(longest));
  // The fraction is cut off, not rounded: 2.9 gives 2. A null assertion gives 0.
  EXPECT_EQ(MXKApplicationActivityAssertionTable::keepAliveSecondsForAssertion(assertion(1, 2.9)), 2);
  EXPECT_EQ(MXKApplicationActivityAssertionTable::keepAliveSecondsForAssertion(longest), 3600);
  EXPECT_EQ(MXKApplicationActivityAssertionTable::keepAliveSecondsForAssertion(nullptr), 0);
}

TEST(MXKApplicationActivityAssertionTimeoutRevocationChannel, AnAppsRevocationReachesTheDaemonWithItsPID) {
  MXKApplicationActivityAssertionTimeoutRevocationChannel channel;
  std::vector<std::int32_t> received;
  auto subscription =
      channel.subscribeToTimeoutRevocationsWithHandler([&](std::int32_t pid) { received.push_back(pid); });
  ASSERT_TRUE(subscription->isResumed());
  channel.publishTimeoutRevocationForPID(::getpid());
  // The handler's delivery is awaited by running the main loop, as it need not have happened when
  // publish returns.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received.front(), ::getpid());
  // A negative number comes back as itself.
  channel.publishTimeoutRevocationForPID(-7);
  // The first number is still in the list, so the wait is for a second entry; a wait for a
  // non-empty list would end at once.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return received.size() >= 2; }));
  EXPECT_EQ(received.back(), -7);
}

}  // namespace
