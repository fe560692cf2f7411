/*
 * Checks that registered state handlers are collected into dumps in the order they were added,
 * that removal takes effect even for a collection already asked for, and that SIGUSR1 sends the
 * states to the log. Handlers on the main queue run while the test pumps the main run loop, so a
 * test starts a collection and then spins the loop until the answer arrives. Registrations outlast
 * a single collection, so each test removes its own handlers at its end.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <thread>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/LSKLogStateHandler.h"

namespace {

// The optional tells a collection that has not answered from one that answered with no dumps. If
// the wait fails, that is recorded and an empty list comes back.
std::vector<LSKStateDump> copyDumps() {
  std::optional<std::vector<LSKStateDump>> dumps;
  LSKLogCopyStateDumps([&](std::vector<LSKStateDump> d) { dumps = std::move(d); });
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return dumps.has_value(); }));
  return dumps.value_or(std::vector<LSKStateDump>{});
}

// The result points into the caller's vector, so it is good only while that vector is left
// unchanged; null means no such title.
const LSKStateDump* dumpTitled(const std::vector<LSKStateDump>& dumps, const std::string& title) {
  for (const auto& d : dumps)
    if (d.title == title) return &d;
  return nullptr;
}

TEST(LSKLogStateHandler, RegisteredStatesAreDumpedInOrderUntilRemoved) {
  int counter = 0;
  auto first = LSKLogAddStateHandler(LSKLogMainQueue(), "mentorixd State", [&] {
    EXPECT_TRUE(PFIsMainThread());
    return PFValue::Dictionary{{"count", ++counter}};
  });
  // A handler on a queue of its own (a worker thread here).
  auto workerQueue = [](std::function<void()> block) { std::thread(std::move(block)).detach(); };
  auto second = LSKLogAddStateHandler(workerQueue, "worker", [] {
    return PFValue::Dictionary{{"onMain", PFIsMainThread()}};
  });
  EXPECT_NE(first, second);

  auto dumps = copyDumps();
  ASSERT_TRUE(dumpTitled(dumps, "mentorixd State"));
  ASSERT_TRUE(dumpTitled(dumps, "worker"));
  EXPECT_EQ(dumpTitled(dumps, "mentorixd State")->state.at("count"), PFValue(1));
  EXPECT_EQ(dumpTitled(dumps, "worker")->state.at("onMain"), PFValue(false));
  // Both pointers lie in the same storage, so subtracting data() gives indexes. Only their
  // relative order is checked.
  auto firstIndex = dumpTitled(dumps, "mentorixd State") - dumps.data();
  auto secondIndex = dumpTitled(dumps, "worker") - dumps.data();
  EXPECT_LT(firstIndex, secondIndex);

  LSKLogRemoveStateHandler(first);
  LSKLogRemoveStateHandler(first);  // twice is harmless
  dumps = copyDumps();
  EXPECT_FALSE(dumpTitled(dumps, "mentorixd State"));
  EXPECT_TRUE(dumpTitled(dumps, "worker"));
  // Still 1, as the second collection did not call the removed handler.
  EXPECT_EQ(counter, 1);
  LSKLogRemoveStateHandler(second);
  EXPECT_FALSE(dumpTitled(copyDumps(), "worker"));
}

TEST(LSKLogStateHandler, HandlerRemovedBeforeItsTurnIsNotCalled) {
  bool called = false;
  LSKLogStateHandle handle = 0;
  handle = LSKLogAddStateHandler(LSKLogMainQueue(), "late", [&] {
    called = true;
    return PFValue::Dictionary{};
  });
  std::optional<std::vector<LSKStateDump>> dumps;
  LSKLogCopyStateDumps([&](std::vector<LSKStateDump> d) { dumps = std::move(d); });
  LSKLogRemoveStateHandler(handle);  // before the main loop runs the block
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return dumps.has_value(); }));
  EXPECT_FALSE(called);
  EXPECT_FALSE(dumpTitled(*dumps, "late"));
}

TEST(LSKLogStateHandler, SignalWritesTheStatesToTheLog) {
  auto handle = LSKLogAddStateHandler(LSKLogMainQueue(), "signal test", [] {
    return PFValue::Dictionary{{"activeCourse", "Biology 101"}};
  });
  PFLogCapture capture;
  ASSERT_EQ(raise(SIGUSR1), 0);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return capture.contains("State of signal test:"); }));
  EXPECT_TRUE(capture.contains("Biology 101"));
  LSKLogRemoveStateHandler(handle);
}

}  // namespace
