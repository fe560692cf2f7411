/*
 * Runs operations whose main() only posts a test-supplied body to the main run loop, so that each
 * test decides there how and when the operation ends. Operations are started directly, from a
 * worker thread or through the background queue; the test then turns the main loop until
 * isFinished or the expected events show up, and compares what the targets heard with an exact
 * list. Bodies, targets and assertions meet on the main thread, so the logs need no lock. The body
 * must be set before the operation starts.
 */
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTOperation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <string>
#include <vector>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"

namespace {

// Ends on the main thread with what the test asks for.
class MainEndingOperation : public KXTOperation {
 public:
  // Must hold a function by the time the posted block runs, since calling an empty std::function
  // throws.
  std::function<void(MainEndingOperation&)> body;
  // Atomic because main() may run on a queue's worker while the test reads the count on the main
  // thread.
  std::atomic<int> mainRuns{0};

 protected:
  void main() override {
    ++mainRuns;
    // The shared reference goes into the posted block, so the operation stays alive until its body
    // has run.
    auto self = sharedAs<MainEndingOperation>();
    PFRunLoop::main().performBlock([self] { self->body(*self); });
  }
};

// Callbacks write through a captured `this`, so the log has to outlive the operation's last event.
struct EventLog {
  std::vector<unsigned> events;
  bool allOnMain = true;
  void attach(const std::shared_ptr<KXTOperation>& op, const std::shared_ptr<PFObject>& target) {
    // One registration per event: a callback is not told which event it hears, so each captures
    // its own value and pushes that.
    for (unsigned event : {KXTOperationEventStarted, KXTOperationEventSucceeded, KXTOperationEventFailed,
                           KXTOperationEventProgressed}) {
      op->addTargetSelectorForOperationEvents(
          target, [this, event](const std::shared_ptr<KXTOperation>&) {
            allOnMain = allOnMain && PFIsMainThread();
            events.push_back(event);
          },
          event);
    }
  }
};

TEST(KXTOperation, EventsArriveOnceInOrderOnTheMainThread) {
  auto target = std::make_shared<PFObject>();
  auto op = std::make_shared<MainEndingOperation>();
  op->body = [](MainEndingOperation& self) {
    // Each setter makes one progress event, so the expected list has two Progressed entries
    // between Started and Succeeded.
    self.setTotalUnitCount(2);
    self.setCompletedUnitCount(2);
    self.endOperationWithResultObject(nullptr);
    self.endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost));  // ignored
  };
  EventLog log;
  log.attach(op, target);
  // Listens with the Finished mask beside the log's separate Succeeded and Failed registrations;
  // one success must count once here.
  int finished = 0;
  op->addTargetSelectorForOperationEvents(target, [&](const auto&) { ++finished; }, KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(op);  // started on a worker
  // Waits for the log as well as isFinished, and looks for a last entry other than Progressed,
  // because the end event is the one that closes the list.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return op->isFinished() && !log.events.empty() && log.events.back() != KXTOperationEventProgressed; }));
  // Lets anything still queued run, so that a second end event from the ignored error would show
  // in the list and the count.
  PFRunLoop::main().runPending();
  EXPECT_EQ(log.events, (std::vector<unsigned>{KXTOperationEventStarted, KXTOperationEventProgressed,
                                               KXTOperationEventProgressed, KXTOperationEventSucceeded}));
  EXPECT_TRUE(log.allOnMain);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(op->error(), nullptr);
}

TEST(KXTOperation, EndOnTheMainThreadCallsTargetsWithinTheEndCall) {
  auto target = std::make_shared<PFObject>();
  auto op = std::make_shared<MainEndingOperation>();
  // Starts at -1 and becomes 0 just before the end call, so a 1 inside the body proves that the
  // target was called within endOperationWithError and not on a later turn.
  int failedCalls = -1;
  PFValue seenUserInfo;
  op->body = [&](MainEndingOperation& self) {
    failedCalls = 0;
    self.endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost));
    // Started on the main thread too, so start and failure have been told by now.
    EXPECT_EQ(failedCalls, 1);
  };
  op->addTargetSelectorForOperationEventsUserInfo(
      target, [&](const auto& o, const PFValue& userInfo) {
        ++failedCalls;
        seenUserInfo = userInfo;
        EXPECT_TRUE(KXTIsErrorWithCode(o->error(), KXTErrorConnectionLost));
      },
      KXTOperationEventFailed, PFValue("session"));
  // Started from the main thread, yet the body still comes on a later turn, because main() posts
  // it.
  op->start();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return op->isFinished(); }));
  EXPECT_EQ(failedCalls, 1);
  EXPECT_EQ(seenUserInfo, PFValue("session"));
}

TEST(KXTOperation, StartEventIsToldBeforeAnEndMadeOnTheMainThread) {
  // Started on a worker (start event posted), ended on main before that post ran.
  auto target = std::make_shared<PFObject>();
  auto op = std::make_shared<MainEndingOperation>();
  op->body = [](MainEndingOperation& self) { self.endOperationWithResultObject(nullptr); };
  EventLog log;
  log.attach(op, target);
  std::thread worker([&] { op->start(); });
  // The main loop does not turn until the worker is done, so whatever start() posted is already
  // waiting when the loop begins. The list must still read Started, then Succeeded.
  worker.join();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return log.events.size() == 2; }));
  EXPECT_EQ(log.events, (std::vector<unsigned>{KXTOperationEventStarted, KXTOperationEventSucceeded}));
}

TEST(KXTOperation, CancelledBeforeStartEndsWith404WithoutRunningMain) {
  auto op = std::make_shared<MainEndingOperation>();
  op->body = [](MainEndingOperation& self) { self.endOperationWithResultObject(nullptr); };
  // Cancelled before it is queued, the operation must still reach the finished state, or anything
  // waiting for its end would hang. The body would give a result, so the cancelled error together
  // with mainRuns of 0 shows that main() was skipped.
  op->cancel();
  EXPECT_TRUE(op->isCanceled());
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(op);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return op->isFinished(); }));
  EXPECT_EQ(op->mainRuns.load(), 0);
  EXPECT_TRUE(KXTIsErrorWithCode(op->error(), KXTErrorCancelled));
}

TEST(KXTOperation, CancelOnlyAsksAndTheHookRunsBeforeTheEndIsTold) {
  class Hooked : public MainEndingOperation {
   public:
    std::vector<std::string> log;

   protected:
    // Notes whether the operation still counts as executing when the hook runs. The entry goes
    // into the same log as the target's, so the final comparison also fixes the order of the two.
    void operationWillFinish() override { log.push_back(isExecuting() ? "hook while executing" : "hook late"); }
  };
  auto target = std::make_shared<PFObject>();
  auto op = std::make_shared<Hooked>();
  bool executingBeforeEnd = false;
  // cancel() sets the cancelled flag and leaves the operation executing and unfinished; the body
  // still ends it with a result, and the Succeeded target is told even though isCanceled is true.
  op->body = [&](MainEndingOperation& self) {
    self.cancel();
    executingBeforeEnd = self.isExecuting() && self.isCanceled() && !self.isFinished();
    self.endOperationWithResultObject(std::make_shared<PFObject>());
  };
  op->addTargetSelectorForOperationEvents(
      target, [&](const std::shared_ptr<KXTOperation>& o) {
        // By now the operation must have left the executing state, so the expected entry is plain
        // "told".
        op->log.push_back(o->isExecuting() ? "told while executing" : "told");
        EXPECT_NE(o->resultObject(), nullptr);
      },
      KXTOperationEventSucceeded);
  op->start();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return op->isFinished(); }));
  EXPECT_TRUE(executingBeforeEnd);
  EXPECT_FALSE(op->isExecuting());
  EXPECT_EQ(op->log, (std::vector<std::string>{"hook while executing", "told"}));
}

TEST(KXTOperation, TargetThatIsGoneIsNotCalled) {
  auto target = std::make_shared<PFObject>();
  auto op = std::make_shared<MainEndingOperation>();
  op->body = [](MainEndingOperation& self) { self.endOperationWithResultObject(nullptr); };
  int calls = 0;
  op->addTargetSelectorForOperationEvents(target, [&](const auto&) { ++calls; }, KXTOperationEventFinished);
  // Drops the test's only reference to the target before the start, so a registration must neither
  // keep the target alive nor call it afterwards.
  target.reset();
  op->start();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return op->isFinished(); }));
  // One more run of the loop, so that a call posted late would still be counted.
  PFRunLoop::main().runPending();
  EXPECT_EQ(calls, 0);
}

// The first few targets live in the operation, the rest in a list made when
// needed: both hear every event in the order they were added, and targets
// added while an event is being told (past the first few, so the list is
// made then) hear only the later events.
TEST(KXTOperation, ManyTargetsHearEventsInOrderAndLateOnesOnlyLaterEvents) {
  auto target = std::make_shared<PFObject>();
  auto op = std::make_shared<MainEndingOperation>();
  op->body = [](MainEndingOperation& self) { self.endOperationWithResultObject(nullptr); };
  std::vector<std::string> heard;
  auto listen = [&](const std::string& name, unsigned events) {
    op->addTargetSelectorForOperationEvents(
        target, [&heard, name](const std::shared_ptr<KXTOperation>& o) {
          // Tells the two events apart by state: a callback that finds the operation finished
          // writes "end", any other writes "start".
          heard.push_back(name + (o->isFinished() ? " end" : " start"));
        },
        events);
  };
  const unsigned both = KXTOperationEventStarted | KXTOperationEventFinished;
  for (const char* name : {"a", "b", "c"}) listen(name, both);
  // The fourth registration hears Started only, so "d end" is missing from the expected list.
  // While it is being told, it adds e, f and g, which have "end" entries but no "start" ones. All
  // of them share one target object, so registrations count one by one, not per target.
  op->addTargetSelectorForOperationEvents(
      target, [&](const std::shared_ptr<KXTOperation>&) {
        heard.push_back("d start");
        for (const char* name : {"e", "f", "g"}) listen(name, both);
      },
      KXTOperationEventStarted);
  op->start();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return op->isFinished(); }));
  EXPECT_EQ(heard, (std::vector<std::string>{"a start", "b start", "c start", "d start", "a end", "b end", "c end",
                                             "e end", "f end", "g end"}));
}

TEST(KXTOperation, DependenciesRunFirst) {
  auto first = std::make_shared<MainEndingOperation>();
  auto second = std::make_shared<MainEndingOperation>();
  std::vector<int> order;
  first->body = [&](MainEndingOperation& self) {
    order.push_back(1);
    self.endOperationWithResultObject(nullptr);
  };
  second->body = [&](MainEndingOperation& self) {
    order.push_back(2);
    self.endOperationWithResultObject(nullptr);
  };
  // The dependent operation is queued first on purpose: without the dependency, plain queue order
  // could give 2, 1. `second` has to wait until `first` has ended, which happens on the main
  // thread and not when its main() returns.
  second->kxt_addDependencies({first});
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(second);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(first);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return second->isFinished(); }));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
