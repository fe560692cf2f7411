/*
 * Drives operations by hand through start, cancel and end, and checks the state flags, announced
 * changes, hook counts and completion calls that result. Many tests attach a ChangeLog, act on the
 * operation and then compare the whole recorded sequence, so the log has to be attached before the
 * first change of interest. Completion blocks arrive through the main run loop, so tests that wait
 * for one pump that loop instead of blocking the main thread. Dependency tests end one operation
 * and watch another become ready, and the last test expects the process to die.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFOperation.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/tests/PFTestOperation.h"

using Change = PFOperation::StateChange;

namespace {
// Records the changes an operation announces.
struct ChangeLog {
  // Held both when the observer appends and when snapshot copies, so a log can be read while
  // another thread changes the operation.
  std::mutex mutex;
  std::vector<Change> changes;
  // Keeps the registration. Declared last, so it is destroyed before the vector and mutex that the
  // callback uses.
  PFCancelableRef token;
  // The callback captures this. The mutex member makes the struct neither copyable nor movable, so
  // the captured address stays right for as long as the log lives.
  explicit ChangeLog(PFOperation& op) {
    token = op.addStateObserver([this](PFOperation&, Change c) {
      std::lock_guard lock(mutex);
      changes.push_back(c);
    });
  }
  std::vector<Change> snapshot() {
    std::lock_guard lock(mutex);
    return changes;
  }
};

// Reports itself as not asynchronous, so start alone has to carry it through main to finished,
// with no end call from the test.
class SyncOperation : public PFOperation {
 public:
  int runs = 0;
  bool isAsynchronous() const override { return false; }

 protected:
  void main() override { ++runs; }
};
}  // namespace

TEST(PFOperation, LifeCycles) {
  struct Case {
    const char* what;
    bool cancelFirst;
    bool endBeforeStart;
    int expectedMainRuns;
    // The full sequence in order. Ready is in none of the rows: an operation without dependencies
    // is ready from the beginning and has no such change to announce.
    std::vector<Change> expected;
  };
  const std::vector<Case> cases = {
      {"plain", false, false, 1, {Change::Executing, Change::Finished}},
      {"cancelled before start: starts, skips main, ends", true, false, 0,
       {Change::Cancelled, Change::Executing, Change::Finished}},
      {"ended before start: start does nothing", false, true, 0, {Change::Finished}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto op = std::make_shared<PFTestOperation>();
    ChangeLog log(*op);
    EXPECT_TRUE(op->isReady());
    if (c.cancelFirst) op->cancel();
    if (c.endBeforeStart) op->end();
    op->start();
    // Only the plain row is still executing here, because PFTestOperation leaves the ending to its
    // caller. The cancelled row has finished inside start, and the third was finished by end
    // before start.
    if (op->isExecuting()) {
      EXPECT_FALSE(op->isFinished());
      EXPECT_FALSE(op->isReady());
      op->end();
    }
    EXPECT_FALSE(op->isExecuting());
    EXPECT_TRUE(op->isFinished());
    EXPECT_EQ(op->mainRuns, c.expectedMainRuns);
    EXPECT_EQ(op->willFinishCalls, 1);
    EXPECT_EQ(log.snapshot(), c.expected);
    op->start();  // a second start changes nothing
    op->end();
    EXPECT_EQ(op->mainRuns, c.expectedMainRuns);
    EXPECT_EQ(log.snapshot(), c.expected);
  }
}

TEST(PFOperation, SynchronousOperationEndsWhenMainReturns) {
  auto op = std::make_shared<SyncOperation>();
  op->start();
  EXPECT_EQ(op->runs, 1);
  EXPECT_TRUE(op->isFinished());
}

// Cancelling a running operation leaves it executing until someone calls end. The second cancel
// must not reach the hook again.
TEST(PFOperation, CancelOnlySetsTheFlagOnce) {
  auto op = std::make_shared<PFTestOperation>();
  op->start();
  op->cancel();
  op->cancel();
  EXPECT_TRUE(op->isCancelled());
  EXPECT_TRUE(op->isExecuting());
  EXPECT_EQ(op->didCancelCalls, 1);
  op->end();
  EXPECT_TRUE(op->isFinished());
}

// Cancel and finish race from several threads; whatever the interleaving the
// operation ends once, tells observers once, and completes once on the main thread.
TEST(PFOperation, EndsExactlyOnceUnderRacingCancelAndFinish) {
  constexpr int kRounds = 200;
  std::vector<std::shared_ptr<PFTestOperation>> ops;
  std::atomic<int> finishedChanges{0};
  std::atomic<int> completions{0};
  std::atomic<int> completionsOffMain{0};
  // Keeps the observers registered until the race is over and the counts have been read.
  std::vector<PFCancelableRef> tokens;
  for (int i = 0; i < kRounds; ++i) {
    auto op = std::make_shared<PFTestOperation>();
    tokens.push_back(op->addStateObserver([&](PFOperation&, Change c) {
      if (c == Change::Finished) ++finishedChanges;
    }));
    op->setCompletionBlock([&] {
      ++completions;
      if (!PFIsMainThread()) ++completionsOffMain;
    });
    // Half start before the race, half are started by one of the racers.
    if (i % 2 == 0) op->start();
    ops.push_back(op);
  }
  // Start gate: the threads spin until it opens, so they meet on the same operations instead of
  // the first one finishing before the last exists.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (auto& op : ops) {
        // Thread 0 is the racer that starts the odd operations; on the even ones, already started,
        // the call does nothing. Threads 0 and 2 cancel while 1 and 3 end, and then all four end.
        // Each operation thus gets two cancels and six ends, of which one may count.
        if (t == 0) op->start();
        if (t % 2 == 0) op->cancel();
        else op->end();
        // The cancelling threads need this too, since cancel does not finish an operation that is
        // executing.
        op->end();
      }
    });
  go = true;
  for (auto& t : threads) t.join();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return completions.load() >= kRounds; }));
  // The wait above stops as soon as the count reaches kRounds. This extra pass lets a surplus
  // block run, so the equality check below can catch a completion posted twice.
  PFRunLoop::main().runPending();
  EXPECT_EQ(completions, kRounds);
  EXPECT_EQ(completionsOffMain, 0);
  EXPECT_EQ(finishedChanges, kRounds);
  for (auto& op : ops) {
    EXPECT_EQ(op->willFinishCalls, 1);
    // At most one rather than exactly one: an operation may have ended before any cancel reached
    // it.
    EXPECT_LE(op->didCancelCalls, 1);
    EXPECT_TRUE(op->isFinished());
    EXPECT_FALSE(op->isExecuting());
  }
}

TEST(PFOperation, CompletionRunsLaterOnTheMainThread) {
  auto op = std::make_shared<PFTestOperation>();
  bool completed = false;
  bool onMain = false;
  op->setCompletionBlock([&] {
    completed = true;
    onMain = PFIsMainThread();
  });
  op->start();
  // The join guarantees that end has returned before the check below, and the main loop has not
  // been pumped yet. A completed flag at that point would mean the block ran on the ending thread.
  std::thread([&] { op->end(); }).join();
  EXPECT_FALSE(completed);  // posted, never inline
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return completed; }));
  EXPECT_TRUE(onMain);

  // Ending on the main thread still defers the block.
  auto other = std::make_shared<PFTestOperation>();
  bool otherCompleted = false;
  other->setCompletionBlock([&] { otherCompleted = true; });
  other->start();
  other->end();
  EXPECT_FALSE(otherCompleted);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return otherCompleted; }));
}

// A dependent becomes ready once its dependency has ended, whichever way.
TEST(PFOperation, DependentBecomesReadyWhenDependencyEndsAnyWay) {
  struct Case {
    const char* what;
    std::function<void(PFTestOperation&)> endDependency;
  };
  const std::vector<Case> cases = {
      {"ends normally",
       [](PFTestOperation& d) {
         d.start();
         d.end();
       }},
      {"cancelled before it starts", [](PFTestOperation& d) {
         // No end call is needed, because starting a cancelled operation finishes it without
         // running main.
         d.cancel();
         d.start();
       }},
      {"cancelled while executing", [](PFTestOperation& d) {
         d.start();
         d.cancel();
         d.end();
       }},
      {"ended before it starts", [](PFTestOperation& d) { d.end(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto first = std::make_shared<PFTestOperation>();
    auto second = std::make_shared<PFTestOperation>();
    auto dependent = std::make_shared<PFTestOperation>();
    dependent->addDependency(first);
    dependent->addDependency(second);
    dependent->addDependency(first);  // once only
    EXPECT_EQ(dependent->dependencies().size(), 2u);
    ChangeLog log(*dependent);
    // One of the two dependencies ends first in each row, which shows that a single unfinished one
    // still holds the dependent back and that no early Ready is announced.
    second->start();
    second->end();
    EXPECT_FALSE(dependent->isReady());
    EXPECT_TRUE(log.snapshot().empty());
    c.endDependency(*first);
    EXPECT_TRUE(dependent->isReady());
    // One Ready only, although first was added twice.
    EXPECT_EQ(log.snapshot(), std::vector<Change>{Change::Ready});
    dependent->start();
    EXPECT_EQ(dependent->mainRuns, 1);
    dependent->end();
  }
}

TEST(PFOperation, RemovingTheLastUnfinishedDependencyMakesReady) {
  auto dependency = std::make_shared<PFTestOperation>();
  auto dependent = std::make_shared<PFTestOperation>();
  dependent->addDependency(dependency);
  // Readiness may also come from removal instead of an ending. It is announced once, and the later
  // end of the removed dependency must not add a second Ready.
  ChangeLog log(*dependent);
  EXPECT_FALSE(dependent->isReady());
  dependent->removeDependency(dependency);
  EXPECT_TRUE(dependent->dependencies().empty());
  EXPECT_TRUE(dependent->isReady());
  EXPECT_EQ(log.snapshot(), std::vector<Change>{Change::Ready});
  // The removed dependency no longer reaches it.
  dependency->start();
  dependency->end();
  EXPECT_EQ(log.snapshot(), std::vector<Change>{Change::Ready});
}

TEST(PFOperation, ObserverMayRemoveItselfAndEndTheOperationFromItsCallback) {
  auto op = std::make_shared<PFTestOperation>();
  int calls = 0;
  PFCancelableRef token;
  // Captures token by reference because it is assigned only after addStateObserver returns; a copy
  // taken here would still be empty.
  token = op->addStateObserver([&](PFOperation&, Change c) {
    ++calls;
    if (c == Change::Cancelled) {
      token.reset();  // removes this very observer while it runs
      op->end();
    }
  });
  // Registered after the observer that calls end from inside the Cancelled notification. The log
  // must still see Cancelled before Finished, so the nested change may not overtake the one being
  // delivered.
  ChangeLog log(*op);
  op->start();
  op->cancel();
  EXPECT_TRUE(op->isFinished());
  EXPECT_EQ(calls, 2);  // Executing, Cancelled; not Finished
  EXPECT_EQ(log.snapshot(), (std::vector<Change>{Change::Executing, Change::Cancelled, Change::Finished}));
}

TEST(PFOperationDeathTest, StartingBeforeDependenciesEndIsFatal) {
  // This style runs the test binary again for the child process instead of only forking, which
  // matters when the process may already have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto dependency = std::make_shared<PFTestOperation>();
  auto dependent = std::make_shared<PFTestOperation>();
  dependent->addDependency(dependency);
  EXPECT_DEATH(dependent->start(), "started before its dependencies finished");
}
