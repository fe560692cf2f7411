/*
 * Runs the background agenda operation behind an in-process client and server pair and checks what
 * comes back when it is cancelled, runs out, fails or is refused. A test builds a request with
 * handOver, starts it through the fixture's server and spins the main run loop until the operation
 * reports progress or ends. Agenda time moves only through the test clock, while messages between
 * the two ends move only when the run loop turns, so a test has to drive both. The state is read
 * back from the user info of the final error.
 */
#include <gtest/gtest.h>

#include "MentorixKit/agenda_model/tests/MXKAgendaExecutionTestSupport.h"
#include "MentorixKit/agenda_store/MXKExecuteAgendaInBackgroundOperation.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

// The daemon's side of one connection serving only the execute request, and
// the app's client, so the request and the handed-back state cross the wire.
class ExecuteAgendaTestServer : public PFObject, public KXTTaskServerDelegate {
 public:
  // The delegate is set before the transport connects, so a request cannot reach a server that has
  // nobody to ask for an operation. The connection is completed by the main run loop, hence the
  // wait before a test may start a request.
  void connect() {
    server_ = std::make_shared<KXTTaskServer>();
    server_->setDelegate(sharedAs<ExecuteAgendaTestServer>());
    KXTTransportRef mine, theirs;
    KXTRemoteTransport::createRemoteTransportPairWithTransportAndTransport(&mine, &theirs);
    server_->connectWithClientTransport(theirs);
    client_ = std::make_shared<KXTTaskClient>();
    client_->connectWithTransport(mine);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return client_->isConnected(); }));
  }
  // Both ends are invalidated first and the run loop is drained afterwards, so work they queued
  // runs while this object still exists. The null checks allow a call without an earlier connect.
  void disconnect() {
    if (client_) client_->invalidate();
    if (server_) server_->invalidate();
    PFRunLoop::main().runPending();
  }
  std::shared_ptr<KXTRemoteTaskOperation> start(const std::shared_ptr<KXTTaskRequest>& request) {
    auto operation = client_->prepareTaskOperationForRequest(request);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    return operation;
  }
  // Returning null refuses the request. For another class name the error is left untouched; for a
  // request that fails validation it is filled by validateRequest. An operation is created only
  // after both checks.
  std::shared_ptr<KXTTaskOperation> serverClientSessionOperationForRequest(const std::shared_ptr<KXTTaskServer>&,
                                                                           const std::shared_ptr<KXTTaskSession>&,
                                                                           const std::shared_ptr<KXTTaskRequest>& request,
                                                                           PFErrorRef* error) override {
    if (request->className() != "MXKExecuteAgendaInBackgroundRequest") return nullptr;
    if (!MXKExecuteAgendaInBackgroundOperation::validateRequest(request, error)) return nullptr;
    auto operation = std::make_shared<MXKExecuteAgendaInBackgroundOperation>(request);
    served.push_back(operation);
    return operation;
  }
  // Accepted operations in order of arrival. A refused request adds nothing, so an empty list
  // proves that no operation was made for it.
  std::vector<std::shared_ptr<MXKExecuteAgendaInBackgroundOperation>> served;

 private:
  std::shared_ptr<KXTTaskServer> server_;
  std::shared_ptr<KXTTaskClient> client_;
};

class MXKExecuteAgendaInBackgroundOperationTest : public MXKAgendaExecutionTest {
 protected:
  void SetUp() override { server->connect(); }
  void TearDown() override { server->disconnect(); }

  // A (60 s, alert, auto-advance) then B (30 s), handed over at A's `elapsed`.
  std::shared_ptr<MXKExecuteAgendaInBackgroundRequest> handOver(double elapsed, bool suspended = false) {
    // The schedule and the state both name A as the current item, and only the state knows how far
    // it has run. With elapsed 40, A has 20 s left and B follows with its full 30 s.
    auto A = agendaItem("A", 60, true, 1), B = agendaItem("B", 30, false);
    auto request = std::make_shared<MXKExecuteAgendaInBackgroundRequest>();
    request->setLocalizedAppName("Lessonary");
    request->setExecutionSchedule(std::make_shared<MXKAgendaExecutionSchedule>(std::vector<MXKAgendaItemRef>{A, B}, *A));
    request->setExecutionState(std::make_shared<MXKAgendaExecutionState>(*A, suspended, elapsed));
    return request;
  }
  // Waits until the daemon has taken the timer over (progress 1 of 2).
  std::shared_ptr<KXTRemoteTaskOperation> started(const std::shared_ptr<KXTTaskRequest>& request) {
    auto operation = server->start(request);
    // EXPECT is used because a gtest ASSERT cannot return from a function with a result. Tests
    // advance the clock only after this wait, since the daemon counts on from the handed-over
    // elapsed time once it has taken over.
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->completedUnitCount() == 1; }));
    EXPECT_EQ(operation->totalUnitCount(), 2);
    return operation;
  }
  // Null stands for no error as well as for an error without a dictionary under the key, so one
  // ASSERT_TRUE on the result covers both.
  static MXKAgendaExecutionStateRef handedBack(const PFErrorRef& error) {
    if (!error) return nullptr;
    const PFValue::Dictionary* form =
        error->userInfoValue(MXKExecuteAgendaInBackgroundUserInfoAgendaExecutionStateKey).dictionaryValue();
    return form ? MXKAgendaExecutionState::instanceFromDictionary(*form) : nullptr;
  }

  // gtest builds a new fixture for each test, so connections and the served list are not carried
  // from one test to the next.
  std::shared_ptr<ExecuteAgendaTestServer> server = std::make_shared<ExecuteAgendaTestServer>();
};

TEST_F(MXKExecuteAgendaInBackgroundOperationTest, OneNotificationForATheBRunsAndACancelHandsBackBsState) {
  auto operation = started(handOver(40));
  // A now stands at 59 of its 60 s, so nothing may be posted yet; the next single second brings it
  // to exactly 60.
  clock.advance(19);
  EXPECT_TRUE(notifications->posted.empty());
  clock.advance(1);
  ASSERT_EQ(notifications->posted.size(), 1u) << "A ends 20 s after the hand-over";
  EXPECT_EQ(notifications->posted[0].title, "Lessonary") << "no class is active: the app's name";
  EXPECT_EQ(notifications->posted[0].body, "Agenda item timer ended for “A title”");

  // B began by itself when A ended. Ten seconds later the state must count from B's own start,
  // giving 10.0 and not the 30 s since the hand-over.
  clock.advance(10);
  operation->cancel();
  // The cancel has to cross to the server and the answer has to come back, so the client's
  // operation ends only after the run loop has turned.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  ASSERT_TRUE(operation->error());
  EXPECT_TRUE(KXTIsErrorWithCode(operation->error(), KXTErrorCancelled)) << PFVerboseDescription(operation->error());
  auto state = handedBack(operation->error());
  ASSERT_TRUE(state) << "the state crosses back as a plain dictionary";
  EXPECT_EQ(state->executingItemIdentifier(), "B");
  EXPECT_EQ(state->timeElapsed(), 10.0);
  EXPECT_FALSE(state->isSuspended());
  // The state carries the item itself and not just its identifier, so the duration is still known
  // after the crossing.
  EXPECT_EQ(state->executingItem()->duration(), 30.0);

  // B had 20 s left, so 100 s would pass its end if it were still running. B does not alert, which
  // makes the count of pending timers the check that would reveal it.
  clock.advance(100);
  EXPECT_EQ(notifications->posted.size(), 1u) << "nothing runs after the end";
  EXPECT_EQ(clock.clock().pendingTimerCount(), 0u);
}

TEST_F(MXKExecuteAgendaInBackgroundOperationTest, ARunThatRunsOutEndsWithoutAnErrorAndAPausedOneStaysPaused) {
  auto operation = started(handOver(50));
  // 50 + 10 ends A at 60 s and starts B, and the next 30 s use up B. With no item left the
  // operation finishes by itself, and there is no state to hand back.
  clock.advance(10);
  clock.advance(30);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  EXPECT_EQ(operation->error(), nullptr) << PFVerboseDescription(operation->error());
  EXPECT_EQ(operation->resultObject(), nullptr);
  EXPECT_EQ(notifications->posted.size(), 1u) << "only A alerts";

  // The recorded notifications are shared with the first run, so the count has to stay at 1. A
  // paused item keeps its 12 s although an hour goes by.
  auto paused = started(handOver(12, true));
  clock.advance(3600);
  EXPECT_EQ(notifications->posted.size(), 1u);
  paused->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return paused->isFinished(); }));
  auto state = handedBack(paused->error());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->executingItemIdentifier(), "A");
  EXPECT_EQ(state->timeElapsed(), 12.0);
  EXPECT_TRUE(state->isSuspended());
}

TEST_F(MXKExecuteAgendaInBackgroundOperationTest, EveryErrorCarriesTheStateAndBadRequestsNeverRun) {
  // Run in this process without the connection, so the test can call endOperationWithError on the
  // operation itself.
  auto direct = std::make_shared<MXKExecuteAgendaInBackgroundOperation>(handOver(5));
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(direct);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return direct->completedUnitCount() == 1; }));
  clock.advance(5);
  // The state is added beside the caller's own user info: domain, code and the "other" entry must
  // survive. The elapsed time is the 5 s handed over plus the 5 s just advanced.
  direct->endOperationWithError(MXKLSKErrorAndUserInfo(LSKErrorInvalidParameter, {{"other", "kept"}}));
  ASSERT_TRUE(direct->isFinished());
  EXPECT_TRUE(direct->error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorInvalidParameter));
  EXPECT_EQ(direct->error()->userInfoValue("other"), PFValue("kept"));
  auto state = handedBack(direct->error());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->timeElapsed(), 10.0);
  // A cancel after the end must not replace the first error. The run loop is drained so that a
  // late change would show.
  direct->cancel();
  PFRunLoop::main().runPending();
  EXPECT_TRUE(direct->error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorInvalidParameter)) << "ends once";

  // Refused by the daemon: the client gets the validation error, nothing runs.
  auto request = handOver(5);
  // The item repeats A's identifier, title and duration, so the elapsed time of -30 s is the part
  // that differs from a good request.
  request->setExecutionState(std::make_shared<MXKAgendaExecutionState>(
      std::make_shared<MXKAgendaExecutableItem>("A", "A title", 60.0, 1), false, -30.0));
  auto refused = server->start(request);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return refused->isFinished(); }));
  EXPECT_TRUE(refused->error());
  EXPECT_TRUE(server->served.empty());
  // In process without validation it ends with the same refusal.
  auto unchecked = std::make_shared<MXKExecuteAgendaInBackgroundOperation>(request);
  // This path skips the delegate and its validation, so the operation has to reject the state on
  // its own and leave no timer behind.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(unchecked);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return unchecked->isFinished(); }));
  EXPECT_TRUE(unchecked->error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorInvalidParameter));
  EXPECT_EQ(clock.clock().pendingTimerCount(), 0u);
}

}  // namespace
