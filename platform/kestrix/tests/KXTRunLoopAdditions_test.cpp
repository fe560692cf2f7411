/*
 * Checks that kxt_performBlockOnMainRunLoop queues blocks from the main thread and another thread,
 * runs none inline and keeps their order; the join puts 2 after 1.
 */
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/foundation/PFRunLoop.h"

TEST(KXTRunLoopAdditions, RunsLaterOnTheMainLoopInOrderNeverInline) {
  std::vector<int> order;
  kxt_performBlockOnMainRunLoop([&] { order.push_back(1); });
  std::thread([&] { kxt_performBlockOnMainRunLoop([&] { order.push_back(2); }); }).join();
  EXPECT_TRUE(order.empty());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}
