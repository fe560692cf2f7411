/*
 * Drives operation queues through ordering, concurrency limits, barriers, dependencies,
 * cancellation, main-thread delivery and release, along with the worker pool and misuse that must
 * abort. Two kinds of work are used: blocks, which end when they return, and test operations,
 * which stay executing after their main returns until the test calls end, so the test decides how
 * long they last. The main thread waits by turning its run loop, since a blocking wait there is
 * refused. Counters shared with workers are atomic or guarded by a lock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFWorkerPool.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/tests/PFTestOperation.h"

namespace {
// Turns the main loop until the queue is empty, and gives false if that does not happen. Tests
// whose blocks capture locals by reference use it before those locals go away.
bool drained(const PFOperationQueue& queue) {
  return PFRunMainLoopUntil([&] { return queue.operationCount() == 0; });
}

// Thread-safe record of what ran, in order.
struct Trace {
  std::mutex mutex;
  std::vector<int> order;
  void add(int v) {
    std::lock_guard lock(mutex);
    order.push_back(v);
  }
  // Copies under the lock, so a caller can compare the result while workers may still be adding.
  std::vector<int> snapshot() {
    std::lock_guard lock(mutex);
    return order;
  }
};
}  // namespace

TEST(PFOperationQueue, SerialQueueRunsReadyOperationsOneAtATimeInOrder) {
  auto queue = std::make_shared<PFOperationQueue>();
  queue->setMaxConcurrentOperationCount(1);
  Trace trace;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  for (int i = 0; i < 50; ++i)
    queue->addOperationWithBlock([&, i] {
      // With a limit of one, a second block entering before the first has left would raise this
      // above 1.
      if (++inside > 1) overlapped = true;
      trace.add(i);
      --inside;
    });
  ASSERT_TRUE(drained(*queue));
  std::vector<int> expected(50);
  for (int i = 0; i < 50; ++i) expected[i] = i;
  EXPECT_EQ(trace.snapshot(), expected);
  EXPECT_FALSE(overlapped);

  // First in, first out among the ready ones: one waiting for a later
  // operation lets the others pass.
  Trace readyTrace;
  auto a = std::make_shared<PFBlockOperation>([&] { readyTrace.add(1); });
  auto b = std::make_shared<PFBlockOperation>([&] { readyTrace.add(2); });
  auto c = std::make_shared<PFBlockOperation>([&] { readyTrace.add(3); });
  a->addDependency(c);
  // Suspended while the three are added, so that none starts before the others are in the queue
  // and the order depends on the queue's choice alone.
  queue->setSuspended(true);
  queue->addOperations({a, b, c}, false);
  EXPECT_EQ(queue->operations(), (std::vector<PFOperationRef>{a, b, c}));
  queue->setSuspended(false);
  ASSERT_TRUE(drained(*queue));
  // The first operation waits for the third, so the second goes first, then the third, and the
  // first runs last.
  EXPECT_EQ(readyTrace.snapshot(), (std::vector<int>{2, 3, 1}));
}

// The queue starts from the first operation not yet started: one that waits
// long at the front, ends there, or a barrier behind hundreds of others
// must neither hold back nor lose what comes after it.
TEST(PFOperationQueue, OperationsAfterOneThatWaitsAtTheFrontAllRunAndSoDoLaterOnes) {
  auto queue = std::make_shared<PFOperationQueue>();
  queue->setMaxConcurrentOperationCount(2);
  queue->setSuspended(true);
  // Belongs to no queue, so it ends when the test starts and ends it by hand, and the front
  // operation stays blocked until then.
  auto outside = std::make_shared<PFTestOperation>();
  auto waiting = std::make_shared<PFBlockOperation>([] {});
  waiting->addDependency(outside);
  queue->addOperation(waiting);
  std::atomic<int> runs{0};
  for (int i = 0; i < 300; ++i) queue->addOperationWithBlock([&] { ++runs; });
  queue->setSuspended(false);
  // The one operation left is the blocked one: the 300 behind it all ran past it.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return runs == 300 && queue->operationCount() == 1; }));
  EXPECT_FALSE(waiting->isFinished());
  outside->start();
  outside->end();
  ASSERT_TRUE(drained(*queue));
  EXPECT_TRUE(waiting->isFinished());

  std::atomic<int> barriers{0};
  for (int i = 0; i < 200; ++i) queue->addOperationWithBlock([&] { ++runs; });
  queue->addBarrierBlock([&] {
    // Counts only if the 200 new runs have been added to the earlier 300. The ten blocks after it
    // count only if the barrier has passed this check, so a wrong order on either side shows in
    // the totals.
    if (runs == 500) ++barriers;
  });
  for (int i = 0; i < 10; ++i) queue->addOperationWithBlock([&] {
    if (barriers == 1) ++runs;
  });
  ASSERT_TRUE(drained(*queue));
  EXPECT_EQ(barriers, 1);
  EXPECT_EQ(runs, 510);
}

TEST(PFOperationQueue, NeverRunsMoreThanTheLimitAtOnce) {
  constexpr int kLimit = 3, kCount = 12;
  auto queue = std::make_shared<PFOperationQueue>();
  queue->setMaxConcurrentOperationCount(kLimit);
  std::atomic<int> current{0}, peak{0}, started{0};
  std::vector<std::shared_ptr<PFTestOperation>> ops;
  for (int i = 0; i < kCount; ++i) {
    auto op = std::make_shared<PFTestOperation>();
    op->onMain = [&](PFTestOperation&) {
      const int now = ++current;
      int seen = peak.load();
      // Raises the peak without a lock. A failed exchange reloads the current peak into seen, and
      // the loop stops once that is no smaller than now.
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      // Raised after the peak is recorded, so a test that sees the count also sees the peak
      // belonging to it.
      ++started;
    };
    ops.push_back(op);
    queue->addOperation(op);
  }
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return started == kLimit; }));
  // Asynchronous operations hold their slot until they end, not until main returns.
  for (int ended = 0; ended < kCount; ++ended) {
    std::shared_ptr<PFTestOperation> next;
    // Finds an operation that is executing and whose main has been entered. Ended ones no longer
    // count as executing, so none is picked twice.
    ASSERT_TRUE(PFRunMainLoopUntil([&] {
      for (auto& op : ops)
        if (op->isExecuting() && op->mainRuns == 1) return (next = op), true;
      return false;
    }));
    // Lowered before end frees the slot. The other way round, the queue could start a replacement
    // first and a false peak of 4 would be recorded.
    --current;
    next->end();
  }
  ASSERT_TRUE(drained(*queue));
  EXPECT_EQ(peak, kLimit);
  EXPECT_EQ(started, kCount);
}

// Operations that wait (main returned, no end yet) must not keep the ones
// they wait for from starting: under the default limit they hold no slot.
TEST(PFOperationQueue, WaitingOperationsLeaveTheDefaultLimitsSlotsFree) {
  // More than twice the limit. If waiting operations kept their slots, the starts would stop at
  // the limit and the wait below would fail, because nothing is ended until all have started.
  constexpr int kCount = PFOperationQueue::DefaultMaxConcurrentOperationCount * 2 + 5;
  auto queue = std::make_shared<PFOperationQueue>();
  std::vector<std::shared_ptr<PFTestOperation>> ops;
  for (int i = 0; i < kCount; ++i) {
    ops.push_back(std::make_shared<PFTestOperation>());
    queue->addOperation(ops.back());
  }
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    return std::all_of(ops.begin(), ops.end(), [](const auto& op) { return op->mainRuns == 1; });
  }));
  for (auto& op : ops) {
    EXPECT_TRUE(op->isExecuting());
    op->end();
  }
  ASSERT_TRUE(drained(*queue));
}

TEST(PFOperationQueue, BarrierWaitsForEarlierOperationsAndHoldsBackLaterOnes) {
  auto queue = std::make_shared<PFOperationQueue>();
  std::vector<std::shared_ptr<PFTestOperation>> before;
  for (int i = 0; i < 4; ++i) {
    before.push_back(std::make_shared<PFTestOperation>());
    queue->addOperation(before.back());
  }
  std::atomic<int> startedAfter{0};
  std::atomic<bool> barrierRan{false};
  // Plain integers are enough here: the barrier writes them before the later blocks raise their
  // atomic counter, and the test reads them after it has seen that counter reach 4.
  int endedBeforeAtBarrier = -1, startedAfterAtBarrier = -1;
  queue->addBarrierBlock([&] {
    endedBeforeAtBarrier = static_cast<int>(
        std::count_if(before.begin(), before.end(), [](auto& op) { return op->isFinished(); }));
    startedAfterAtBarrier = startedAfter.load();
    barrierRan = true;
  });
  for (int i = 0; i < 4; ++i) queue->addOperationWithBlock([&] { ++startedAfter; });

  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    return std::all_of(before.begin(), before.end(), [](auto& op) { return op->mainRuns == 1; });
  }));
  for (auto& op : before) {
    // Checked before each end, so the last check happens with three of the four already ended and
    // the barrier still held back.
    EXPECT_FALSE(barrierRan);
    op->end();
  }
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return startedAfter == 4; }));
  EXPECT_TRUE(barrierRan);
  EXPECT_EQ(endedBeforeAtBarrier, 4);
  EXPECT_EQ(startedAfterAtBarrier, 0);
  ASSERT_TRUE(drained(*queue));
}

TEST(PFOperationQueue, CancelAllEndsEveryOperationWithoutItsWorkButBarriersRun) {
  auto queue = std::make_shared<PFOperationQueue>();
  queue->setSuspended(true);
  std::atomic<int> blockRuns{0};
  std::atomic<int> barrierRuns{0};
  for (int i = 0; i < 3; ++i) queue->addOperationWithBlock([&] { ++blockRuns; });
  auto async = std::make_shared<PFTestOperation>();
  queue->addOperation(async);
  // Waits for an operation in no queue at all.
  auto outside = std::make_shared<PFTestOperation>();
  auto waiting = std::make_shared<PFTestOperation>();
  waiting->addDependency(outside);
  queue->addOperation(waiting);
  queue->addBarrierBlock([&] { ++barrierRuns; });
  // Three blocks, two test operations and the barrier.
  EXPECT_EQ(queue->operationCount(), 6u);
  for (auto& op : queue->operations()) EXPECT_FALSE(op->isExecuting());  // suspended: nothing started

  queue->cancelAllOperations();
  for (auto& op : queue->operations()) EXPECT_TRUE(op->isCancelled());
  // One barrier was added before the cancelling and this one after it; both have to run.
  queue->addBarrierBlock([&] { ++barrierRuns; });
  queue->setSuspended(false);

  // The cancelled one still waits for its dependency; nothing passes the barrier.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return queue->operationCount() == 3; }));
  // The three blocks and the free test operation have ended without their work. What remains is
  // this one and the two barriers behind it.
  EXPECT_FALSE(waiting->isFinished());
  outside->start();
  outside->end();
  ASSERT_TRUE(drained(*queue));
  EXPECT_EQ(blockRuns, 0);
  EXPECT_EQ(async->mainRuns, 0);
  EXPECT_EQ(waiting->mainRuns, 0);
  EXPECT_EQ(barrierRuns, 2);
}

TEST(PFOperationQueue, DependencyInAnotherQueueEndingAnyWayReleasesTheDependent) {
  auto first = std::make_shared<PFOperationQueue>();
  auto second = std::make_shared<PFOperationQueue>();
  first->setSuspended(true);
  auto dependency = std::make_shared<PFTestOperation>();
  first->addOperation(dependency);
  std::atomic<bool> dependentRan{false};
  std::atomic<bool> dependencyEndedFirst{false};
  auto dependent = std::make_shared<PFBlockOperation>([&] {
    // Reads the dependency's state from inside the dependent, then sets the flag the test waits
    // for, so the answer is in place when the wait ends.
    dependencyEndedFirst = dependency->isFinished();
    dependentRan = true;
  });
  dependent->addDependency(dependency);
  second->addOperation(dependent);
  // Cancelled while its queue is suspended, it ends without running main once the queue resumes.
  // That still counts as ended for the dependent in the other queue.
  dependency->cancel();
  first->setSuspended(false);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return dependentRan.load(); }));
  EXPECT_TRUE(dependencyEndedFirst);
  EXPECT_EQ(dependency->mainRuns, 0);
}

TEST(PFOperationQueue, MainQueueRunsOnTheMainThreadInOrderNeverInline) {
  const auto& mainQueue = PFOperationQueue::mainQueue();
  EXPECT_EQ(mainQueue, PFOperationQueue::mainQueue());
  EXPECT_EQ(mainQueue->maxConcurrentOperationCount(), 1);
  Trace trace;
  std::atomic<int> offMain{0};
  // Joined before the eleventh block is added, which fixes the expected order as 0 to 10.
  std::thread([&] {
    for (int i = 0; i < 10; ++i)
      mainQueue->addOperationWithBlock([&, i] {
        if (!PFIsMainThread()) ++offMain;
        trace.add(i);
      });
  }).join();
  mainQueue->addOperationWithBlock([&] { trace.add(10); });
  // Nothing has run yet, including the block added from the main thread itself, because the loop
  // has not been turned since.
  EXPECT_TRUE(trace.snapshot().empty());
  ASSERT_TRUE(drained(*mainQueue));
  EXPECT_EQ(trace.snapshot(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(offMain, 0);
}

// One that works on the main thread is started there, on a later turn,
// wherever it was added from; under the default limit it gives its slot back
// while it waits, and a queue with a limit set still counts it.
TEST(PFOperationQueue, OperationsThatStartOnTheMainThreadSkipTheWorkers) {
  class MainThreadOperation : public PFTestOperation {
   public:
    bool startsOnMainThread() const override { return true; }
  };
  auto queue = std::make_shared<PFOperationQueue>();
  queue->setMaxConcurrentOperationCount(1);
  std::atomic<int> offMain{0};
  std::vector<std::shared_ptr<MainThreadOperation>> ops;
  for (int i = 0; i < 3; ++i) {
    ops.push_back(std::make_shared<MainThreadOperation>());
    ops.back()->onMain = [&](PFTestOperation&) {
      if (!PFIsMainThread()) ++offMain;
    };
  }
  queue->addOperation(ops[0]);
  // The join keeps the three additions in a known order although they come from two threads.
  std::thread([&] { queue->addOperation(ops[1]); }).join();
  queue->addOperation(ops[2]);
  EXPECT_EQ(ops[0]->mainRuns, 0);  // never inside addOperation
  auto& loop = PFRunLoop::main();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return ops[0]->mainRuns == 1; }));
  // One more turn gives the second operation a chance to start too early, so that the check below
  // means something.
  loop.runPending();
  EXPECT_EQ(ops[1]->mainRuns, 0);  // the serial queue counts the waiting one
  ops[0]->end();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return ops[1]->mainRuns == 1; }));
  ops[1]->end();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return ops[2]->mainRuns == 1; }));
  ops[2]->end();
  ASSERT_TRUE(drained(*queue));

  auto open = std::make_shared<PFOperationQueue>();
  std::vector<std::shared_ptr<MainThreadOperation>> waiting;
  // Two more than the default limit, none ended until all have started, so a slot kept by a
  // waiting operation would leave some without a start.
  for (int i = 0; i < PFOperationQueue::DefaultMaxConcurrentOperationCount + 2; ++i) {
    waiting.push_back(std::make_shared<MainThreadOperation>());
    open->addOperation(waiting.back());
  }
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    return std::all_of(waiting.begin(), waiting.end(), [](const auto& op) { return op->mainRuns == 1; });
  }));
  for (auto& op : waiting) op->end();
  ASSERT_TRUE(drained(*open));
  EXPECT_EQ(offMain, 0);
}

TEST(PFOperationQueue, ReleasedQueueLetsItsOperationsRunOut) {
  auto executing = std::make_shared<PFTestOperation>();
  auto queued = std::make_shared<PFTestOperation>();
  auto parked = std::make_shared<PFTestOperation>();
  bool completed = false;
  queued->setCompletionBlock([&] { completed = true; });
  {
    // Both queues are held only by this block. Whatever is unfinished at its end has to go on
    // without the test owning the queue.
    auto serial = std::make_shared<PFOperationQueue>();
    serial->setMaxConcurrentOperationCount(1);
    serial->addOperations({executing, queued}, false);
    auto suspended = std::make_shared<PFOperationQueue>();
    suspended->setSuspended(true);
    suspended->addOperation(parked);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return executing->mainRuns == 1; }));
  }
  // Its queue was suspended when released, so releasing must let the operation start after all.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return parked->mainRuns == 1; }));
  parked->end();
  // Ended before the next wait because the serial limit still applies after the release, and the
  // second operation cannot start while this one executes.
  executing->end();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return queued->mainRuns == 1; }));
  queued->end();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return completed; }));
}

TEST(PFOperationQueue, WaitingOffTheMainThread) {
  auto queue = std::make_shared<PFOperationQueue>();
  std::atomic<int> runs{0};
  std::atomic<bool> allEndedAfterAdd{false}, emptyAfterWait{false};
  // Blocking waits abort on the main thread, as the misuse test shows. The main thread sits in
  // join here without turning its loop, so the blocks must not need it.
  std::thread([&] {
    std::vector<PFOperationRef> ops;
    for (int i = 0; i < 5; ++i) ops.push_back(std::make_shared<PFBlockOperation>([&] { ++runs; }));
    // With true the call returns once these operations have ended, which the next line checks
    // without waiting further.
    queue->addOperations(ops, true);
    allEndedAfterAdd = std::all_of(ops.begin(), ops.end(), [](auto& op) { return op->isFinished(); });
    for (int i = 0; i < 5; ++i) queue->addOperationWithBlock([&] { ++runs; });
    queue->waitUntilAllOperationsAreFinished();
    emptyAfterWait = queue->operationCount() == 0;
  }).join();
  EXPECT_TRUE(allEndedAfterAdd);
  EXPECT_TRUE(emptyAfterWait);
  EXPECT_EQ(runs, 10);
}

TEST(PFOperationQueue, PoolMakesThreadsOnDemandUpToItsBound) {
  PFWorkerPool pool(2);
  EXPECT_EQ(pool.threadCount(), 0u);
  std::atomic<int> done{0};
  for (int i = 0; i < 20; ++i) pool.submit([&] { ++done; });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return done == 20; }));
  // How many threads are made depends on how quickly the tasks end, so only the range from one to
  // the bound can be checked.
  EXPECT_GE(pool.threadCount(), 1u);
  EXPECT_LE(pool.threadCount(), 2u);
}

TEST(PFOperationQueueDeathTest, Misuse) {
  // This style runs the test program again for each death check instead of just forking, which
  // matters because worker threads may already exist in this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto queue = std::make_shared<PFOperationQueue>();
  // Stays suspended so that the operation is still unfinished at the checks below, which leaves
  // the blocking wait something to wait for.
  queue->setSuspended(true);
  auto op = std::make_shared<PFTestOperation>();
  queue->addOperation(op);
  auto other = std::make_shared<PFOperationQueue>();
  EXPECT_DEATH(other->addOperation(op), "already in a queue");
  EXPECT_DEATH(queue->waitUntilAllOperationsAreFinished(), "would deadlock");
  EXPECT_DEATH(queue->addOperations({std::make_shared<PFTestOperation>()}, true), "would deadlock");
  // The cancelled operation ends without its main, so the queue can drain although nobody calls
  // end.
  queue->cancelAllOperations();
  queue->setSuspended(false);
  ASSERT_TRUE(drained(*queue));
}
