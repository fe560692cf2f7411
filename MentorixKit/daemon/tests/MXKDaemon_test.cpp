// The teacher daemon served through daemon proxies over the in-process
// transport, in one process: dispatch, logs, suppression and reconnection.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/protocol/MXKLessonaryManagerState.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "MentorixKit/protocol/MXKDaemonState.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/daemon/MXKFetchMentorixDaemonStateOperation.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/daemon/MXKQuitMentorixdOperation.h"
#include "MentorixKit/protocol/MXKRemoteObjectController.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "MentorixKit/daemon/MXKSuppressDaemonNotificationsOperation.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTUnixSocketListener.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformMentorixdTransportProvider.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKSetVolumeRequest.h"

// A request no row of the table names.
class UnknownTestRequest : public KXTTaskRequest {
 public:
  UnknownTestRequest() = default;
  explicit UnknownTestRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
};
// The same class is also sent through a proxy below, where the answer has to be KXTErrorNoHandler.
// It therefore has a coder constructor and a registration, so that what fails is finding a handler
// and not carrying the request across.
PF_REGISTER_CLASS(UnknownTestRequest, KXTTaskRequest);

namespace {

// Primitives are installed before the shared daemon is asked for. The daemon belongs to the
// process rather than to one test, so each test makes its own proxies and must end what it started
// there, such as a listener or a suppressing session.
class DaemonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
    daemon = MXKDaemon::sharedDaemon();
  }
  std::shared_ptr<MXKDaemon> daemon;
};

// Keeps the main loop running until the proxy's state name says so. False means the wait gave up,
// which is why callers assert on it before sending anything.
bool waitConnected(const std::shared_ptr<MXKMentorixDaemonProxy>& proxy) {
  return PFRunMainLoopUntil([&] { return proxy->currentStateName() == "Connected"; });
}

// Runs `request` through `proxy` and waits for its end.
KXTRemoteTaskOperationRef perform(const std::shared_ptr<MXKMentorixDaemonProxy>& proxy,
                                  std::shared_ptr<KXTTaskRequest> request) {
  // The operation runs on the background queue while this thread goes on serving the main loop.
  // Blocking here instead would hold up blocks posted to that loop, as the transport provider
  // further down does.
  auto operation = proxy->operationForRequest(std::move(request));
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to return
  // the operation.
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  return operation;
}

TEST_F(DaemonTest, FetchDaemonStateThroughALocalProxy) {
  auto proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, true);
  ASSERT_TRUE(waitConnected(proxy));

  auto operation = perform(proxy, std::make_shared<MXKFetchMentorixDaemonStateRequest>());
  // The streamed text is evaluated only when the assertion fails, so the null error of a
  // successful fetch is not dereferenced.
  ASSERT_EQ(operation->error(), nullptr) << operation->error()->verboseDescription();
  // A result of any other class casts to null and is caught by the next assertion.
  auto result = std::dynamic_pointer_cast<MXKFetchMentorixDaemonStateResultObject>(operation->resultObject());
  ASSERT_NE(result, nullptr);
  ASSERT_NE(result->daemonState(), nullptr);
  ASSERT_NE(result->daemonState()->lessonaryManagerState(), nullptr);
  auto dictionary = result->daemonState()->dictionaryRepresentation();
  // Exactly one key is allowed, so an entry added to the state's dictionary form has to be
  // accounted for here.
  ASSERT_EQ(dictionary.size(), 1u);
  EXPECT_TRUE(dictionary.contains("LessonaryManagerState"));
  // The dictionary form reads back.
  auto state = MXKDaemonState::instanceFromDictionary(dictionary);
  ASSERT_NE(state->lessonaryManagerState(), nullptr);
}

TEST_F(DaemonTest, TableRowsAndSharedOperationClasses) {
  const auto& table = MXKDaemon::requestToOperationTable();
  // Pins the size of the whole table: adding or removing a request row means changing this number
  // as well.
  EXPECT_EQ(table.size(), 83u);
  // Compares two rows with each other, not with a literal: both request classes must lead to the
  // same operation class, whatever it is called.
  EXPECT_EQ(table.at("LSKFetchCoursesRequest").name, table.at("MXKFetchCoursesRequest").name);
  EXPECT_EQ(table.at("LSKShareRequest").name, "MXKShareOperation");
  EXPECT_EQ(table.at("MXKShareRequest").name, "MXKShareOperation");
  EXPECT_EQ(table.at("MXKFetchMentorixDaemonStateRequest").name, "MXKFetchMentorixDaemonStateOperation");
  // Each stem yields both names: "ObserveGradekitDataStore" is looked up as
  // MXKObserveGradekitDataStoreRequest and must name MXKObserveGradekitDataStoreOperation. A
  // missing row makes at() throw, which fails the test.
  for (const auto* stem : {"FetchGradekitApplicationContextTrees", "FetchGradekitContextSyncingState",
                           "GradekitUpdateDescendantsForContext", "SetGradekitContextSyncingState",
                           "FetchPrintableGradekitContextProviderServices", "ObserveGradekitDataStore"}) {
    const auto& row = table.at(std::string("MXK") + stem + "Request");
    EXPECT_EQ(row.name, std::string("MXK") + stem + "Operation");
    // A row can carry the right name and still have nothing to build the operation with, so the
    // factory is checked separately.
    EXPECT_NE(row.makeWithRequest, nullptr) << stem;
  }
  for (const auto* stem : {"FetchSharedLinks", "UpdateSharedLinks", "DeleteSharedLinks", "TrashSharedLinks",
                           "UntrashSharedLinks", "OpenSharedLink", "RevealSharedLink", "ExportSharedLink"}) {
    const auto& row = table.at(std::string("MXK") + stem + "Request");
    EXPECT_EQ(row.name, std::string("MXK") + stem + "Operation");
    EXPECT_NE(row.makeWithRequest, nullptr) << stem;
  }
}

TEST_F(DaemonTest, DispatchOfUnknownRequests) {
  // Starts the out-parameter at a recognisable error instead of null. Had it started null, a
  // dispatch that cleared it would look the same as one that left it alone.
  PFErrorRef sentinel = PFError::errorWithDomain("Caller", 99);
  PFErrorRef error = sentinel;
  // Called directly, with null for the two arguments before the request, so that the table lookup
  // is tried without any connection.
  EXPECT_EQ(daemon->serverClientSessionOperationForRequest(nullptr, nullptr, std::make_shared<UnknownTestRequest>(),
                                                           &error),
            nullptr);
  EXPECT_EQ(error, sentinel) << "a class missing from the table leaves the caller's error alone";

  // It reaches the client as an error, never as silence.
  auto proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, true);
  ASSERT_TRUE(waitConnected(proxy));
  // The direct call gave a null operation and no error; over a connection that same outcome has to
  // become KXTErrorNoHandler, or the client would wait without end.
  auto unknown = perform(proxy, std::make_shared<UnknownTestRequest>());
  EXPECT_TRUE(KXTIsErrorWithCode(unknown->error(), KXTErrorNoHandler));
}

TEST_F(DaemonTest, ValidatorsRefuseOtherRequestClasses) {
  struct Case {
    const char* what;
    KXTTaskOperationClass::Validator validate;
    std::shared_ptr<KXTTaskRequest> request;
    bool accepted;
  };
  // Each row pairs a validator with a request and the verdict it must give. Quit and fetch state
  // are given each other's requests, so a validator that merely checked for some known request
  // would fail.
  const std::vector<Case> cases{
      {"quit, own class", &MXKQuitMentorixdOperation::validateRequest, std::make_shared<MXKQuitMentorixdRequest>(), true},
      {"quit, other class", &MXKQuitMentorixdOperation::validateRequest,
       std::make_shared<MXKFetchMentorixDaemonStateRequest>(), false},
      {"fetch state, other class", &MXKFetchMentorixDaemonStateOperation::validateRequest,
       std::make_shared<MXKQuitMentorixdRequest>(), false},
      {"suppress, own class", &MXKSuppressDaemonNotificationsOperation::validateRequest,
       std::make_shared<MXKSuppressDaemonNotificationsRequest>(), true},
  };
  for (const auto& c : cases) {
    // Fresh for each row, so an error left by one case cannot satisfy the next.
    PFErrorRef error;
    EXPECT_EQ(c.validate(c.request, &error), c.accepted) << c.what;
    if (c.accepted) {
      EXPECT_EQ(error, nullptr) << c.what;
      continue;
    }
    // The null test comes first and the assertion is fatal, so the userInfo lookup below has an
    // error to read.
    ASSERT_TRUE(error && error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorInvalidParameter)) << c.what;
    EXPECT_EQ(*error->userInfo().at(kLSKInvalidParameterErrorKey).stringValue(), "request") << c.what;
  }
  // The framework's own check comes first and its error is passed on.
  PFErrorRef error;
  // Null is refused with the KXT invalid-parameter code, whereas a wrong class gets the one in
  // LSKErrorDomain. The difference shows which of the two checks answered.
  EXPECT_FALSE(MXKQuitMentorixdOperation::validateRequest(nullptr, &error));
  EXPECT_TRUE(KXTIsErrorWithCode(error, KXTErrorInvalidParameter));
}

// Fails as soon as it runs.
class FailingOperation : public MXKMentorixTaskOperation {
 public:
  using MXKMentorixTaskOperation::MXKMentorixTaskOperation;

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>&) override {
    // The domain doubles as the text the log test searches for, so the two have to change
    // together.
    endOperationWithError(PFError::errorWithDomain("TestDomain", 7));
  }
};

TEST_F(DaemonTest, EnqueueAndFailureLogsNameTheWrappedRequest) {
  // The pair request is a wrapper: the volume request inside is the real work, and the identifier
  // says which student and device it is for. The logs must speak of the inner one.
  auto pair = std::make_shared<MXKStudentDevicePairRequest>();
  pair->setRemoteRequest(std::make_shared<LSKSetVolumeRequest>(0.5));
  auto identifier = std::make_shared<MXKStudentDevicePairIdentifier>("student-7", "device-3");
  pair->setStudentDevicePairIdentifier(identifier);
  auto operation = std::make_shared<FailingOperation>(pair);

  // Installed before the operation is enqueued, so that the batch window is measured in manual
  // time and cannot run out by itself during the waits below.
  PFScopedManualClock clock;
  PFLogCapture capture;
  daemon->serverClientSessionEnqueueOperation(nullptr, nullptr, operation);
  // The enqueue line of a request for a device is one of a batch, written
  // once the batch's window is over; the failure is told at once.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return capture.contains("TestDomain"); }));
  // Lets everything already due run first. Without this the missing enqueue line might only mean
  // that the loop had not reached it yet.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_FALSE(capture.contains("enqueued operation"));
  // Moves the clock by exactly one window, which makes the held line due.
  clock.advance(kMXKDeviceLogBatchWindowSeconds);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return capture.contains("enqueued operation"); }));

  // The checks inside the loop run only for records that match. The flags make sure that each kind
  // of line was met at least once.
  bool enqueueLine = false;
  bool failureLine = false;
  for (const auto& record : capture.records()) {
    if (record.message.find("enqueued operation") != std::string::npos) {
      enqueueLine = true;
      EXPECT_NE(record.message.find("LSKSetVolumeRequest"), std::string::npos) << record.message;
      // The wrapper's name must not appear anywhere in the line, not even next to the inner one.
      EXPECT_EQ(record.message.find("MXKStudentDevicePairRequest"), std::string::npos) << record.message;
    }
    if (record.message.find("TestDomain") != std::string::npos) {
      failureLine = true;
      // rfind with start position 0 can match only at the beginning, so this is a starts-with
      // test: the failure line opens with the inner class name, then the pair identifier in
      // brackets.
      EXPECT_EQ(record.message.rfind("LSKSetVolumeRequest:(" + identifier->stringValue() + "): ", 0), 0u)
          << record.message;
    }
  }
  EXPECT_TRUE(enqueueLine);
  EXPECT_TRUE(failureLine);
}

TEST_F(DaemonTest, ASuppressingSessionIsLeftOutOfBroadcastsUntilItCancels) {
  auto quiet = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, true);
  auto loud = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, true);
  ASSERT_TRUE(waitConnected(quiet));
  ASSERT_TRUE(waitConnected(loud));
  // Broadcasts are posted through the manager's delegate. The cast fails the test early if the
  // daemon has installed a delegate of another class.
  auto notifier = std::dynamic_pointer_cast<MXKLessonaryManagerNotifierDelegate>(daemon->lessonaryManager()->delegate());
  ASSERT_NE(notifier, nullptr);

  const std::string name = "MXKCoursesDidChangeNotificationName";
  // Each counter listens for the same name but from its own proxy, which keeps the two sessions
  // apart although they share one process.
  PFNotificationCounter quietHeard(name, quiet);
  PFNotificationCounter loudHeard(name, loud);

  // Not sent with perform(), which waits for the end: this operation stays unfinished for as long
  // as the session is suppressing, until it is cancelled below.
  auto suppress = quiet->operationForRequest(std::make_shared<MXKSuppressDaemonNotificationsRequest>());
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(suppress);
  // Progress of 1 of 2 says the daemon counts the session as suppressing.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return suppress->completedUnitCount() == 1; }));

  // The loud session's count reaching 1 proves that the broadcast really went out, so the quiet
  // session's silence is not just a missing post.
  notifier->postNotificationWithNameUserInfo(name);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return loudHeard.count == 1; }));

  suppress->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return suppress->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(suppress->error(), KXTErrorCancelled));
  // The daemon's end of the cancellation arrives after the client's; a
  // broadcast that reaches the quiet session proves the count fell to 0.
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    // Posts anew on every pass, since a broadcast sent while the daemon still counts the session
    // as suppressing is not delivered to it later. If the first repost reaches both, loud stands
    // at 2 and quiet at 1, which is the gap checked last.
    notifier->postNotificationWithNameUserInfo(name);
    PFRunLoop::main().runPending();
    return quietHeard.count > 0;
  }));
  // It heard none of the broadcasts sent while it was suppressing.
  EXPECT_LT(quietHeard.count, loudHeard.count);
}

// A provider whose daemon ends the test can cut.
class CuttableProvider : public LSKTransportProviding {
 public:
  // The count rises at the call itself, while the transport follows on a later turn of the main
  // loop. A test can thus tell that a retry has begun before it has connected.
  void fetchTransportWithCompletion(Completion completion) override {
    ++fetches;
    // Holds the provider by bare pointer, so the provider must outlive the queued block; the test
    // keeps it in a local shared pointer.
    PFRunLoop::main().performBlock([this, completion = std::move(completion)] {
      std::shared_ptr<KXTTransport> clientEnd;
      KXTRemoteTransport::createRemoteTransportPairWithTransportAndTransport(&clientEnd, &daemonEnd);
      // The daemon is attached to its end before the proxy receives the other. Each fetch replaces
      // daemonEnd, so closing it cuts the latest connection.
      MXKDaemon::sharedDaemon()->connectAdminTransport(daemonEnd);
      completion(clientEnd, nullptr);
    });
  }
  int fetches = 0;
  std::shared_ptr<KXTTransport> daemonEnd;
};

// Keeps the hooks in the order they were called, so a repeated or misplaced call shows as well as
// a missing one.
class RecordingController : public MXKRemoteObjectController {
 public:
  using MXKRemoteObjectController::MXKRemoteObjectController;
  void daemonProxyDidConnect() override { hooks.push_back("connect"); }
  void daemonProxyDidDisconnect() override { hooks.push_back("disconnect"); }
  std::vector<std::string> hooks;
};

TEST_F(DaemonTest, TheProxyReconnectsOneSecondAfterTheDaemonSideGoesAway) {
  // In place before the proxy exists, so that its reconnect delay runs on manual time.
  PFScopedManualClock clock;
  auto provider = std::make_shared<CuttableProvider>();
  auto proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, false, provider);
  RecordingController controller(proxy);
  auto other = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, true);
  RecordingController otherController(other);
  ASSERT_TRUE(waitConnected(proxy));
  ASSERT_TRUE(waitConnected(other));
  EXPECT_EQ(controller.hooks, std::vector<std::string>{"connect"});

  // Only the daemon's end is closed; the proxy has to notice by itself that its peer has gone.
  provider->daemonEnd->close();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return proxy->currentStateName() == "Not Connected"; }));
  EXPECT_EQ(controller.hooks, (std::vector<std::string>{"connect", "disconnect"}));

  // No retry before the second is up.
  clock.advance(0.9);
  // One pass over pending work is enough, as nothing is expected to happen; waiting for a
  // condition would need something to wait for.
  PFRunLoop::main().runPending();
  EXPECT_EQ(provider->fetches, 1);
  // 0.9 and 0.1 complete the second, and the next fetch brings the total to 2: the first
  // connection and one retry.
  clock.advance(0.1);
  ASSERT_TRUE(waitConnected(proxy));
  EXPECT_EQ(provider->fetches, 2);
  EXPECT_EQ(controller.hooks, (std::vector<std::string>{"connect", "disconnect", "connect"}));
  // The other proxy's notifications never reached this controller, nor the reverse.
  EXPECT_EQ(otherController.hooks, std::vector<std::string>{"connect"});
}

TEST_F(DaemonTest, AnAppProxyReachesTheDaemonThroughItsSocketOnceTheDaemonListens) {
  PFScopedManualClock clock;
  // The part before the last slash is the directory: "/a/b.sock" gives "/a". It is created for its
  // owner only, and the result of mkdir is ignored because the directory may already be there.
  const std::string path = LSKCurrentPlatformMentorixdTransportProvider::socketPath();
  ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
  // Neither local nor given a provider, so this proxy takes the platform's default way to the
  // daemon, the socket path above.
  auto proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, false);
  PFNotificationCounter connects(MXKMentorixDaemonProxyDidConnectNotification, proxy);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return proxy->currentStateName() == "Not Connected"; }))
      << "nobody listens yet";
  clock.advance(1.0);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return proxy->currentStateName() == "Not Connected"; }));
  // Failed attempts must not announce a connection.
  EXPECT_EQ(connects.count, 0);

  PFErrorRef error;
  // Accepted connections are handed to the daemon by the same call the cuttable provider uses, so
  // only the way of arriving differs.
  auto listener = KXTUnixSocketListener::listenAtPath(
      path, [&](std::shared_ptr<KXTRemoteTransport> transport) { daemon->connectAdminTransport(transport); }, &error);
  ASSERT_NE(listener, nullptr) << error->verboseDescription();
  // Makes the next retry due, now that somebody is listening.
  clock.advance(1.0);
  ASSERT_TRUE(waitConnected(proxy));
  EXPECT_EQ(connects.count, 1);
  // A full round trip shows that the connection carries requests and is not merely reported as
  // open.
  EXPECT_EQ(perform(proxy, std::make_shared<MXKFetchMentorixDaemonStateRequest>())->error(), nullptr);
  // Ends the listener while the fixture its callback refers to still exists.
  listener->invalidate();
}

TEST_F(DaemonTest, AdminConnectionsAreAcceptedOnlyFromTheDaemonsUser) {
  std::string path = std::string(std::getenv("LESSONARY_HOME")) + "/admin-test.sock";
  std::vector<std::shared_ptr<KXTRemoteTransport>> accepted;
  bool fakeOtherUser = false;
  PFErrorRef error;
  auto listener = KXTUnixSocketListener::listenAtPath(
      path,
      [&](std::shared_ptr<KXTRemoteTransport> transport) {
        // Overwrites the peer's user before the daemon sees the transport, which stands in for a
        // second account. One more than the effective user ID is sure to differ from it.
        if (fakeOtherUser) transport->setPeerUserID(::geteuid() + 1);
        accepted.push_back(transport);
        daemon->connectAdminTransport(transport);
      },
      &error);
  ASSERT_NE(listener, nullptr) << error->verboseDescription();

  // Holds the client ends until the test is over, so that a client going away cannot be why a
  // connection is closed.
  std::vector<std::shared_ptr<KXTRemoteTransport>> clients;
  for (bool other : {false, true}) {
    fakeOtherUser = other;
    std::size_t before = accepted.size();
    KXTRemoteTransport::connectToUnixSocketAtPath(
        path, [&](std::shared_ptr<KXTRemoteTransport> transport, PFErrorRef) { clients.push_back(transport); });
    // Waits for the accepting side and not the client's completion. The first round therefore
    // fills accepted[0] with the daemon's own user and the second accepted[1] with the other.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return accepted.size() == before + 1; }));
  }
  EXPECT_FALSE(accepted[0]->isClosed()) << "the daemon's own user is served";
  EXPECT_TRUE(accepted[1]->isClosed()) << "another user is turned away";
  listener->invalidate();
}

}  // namespace
