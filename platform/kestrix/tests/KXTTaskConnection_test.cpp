// A task server and task clients in one process, over the in-process pair and
// over a real Unix-domain socket.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTTCPListener.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskResultObject.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/kestrix/KXTUnixSocketListener.h"

// --- Payloads and the daemon-side operation --------------------------------

enum class Mode : long { Result, Error, Progress, WaitForCancel, Notify, WrongResultClass, Hang, ProgressSteps };

// "t2 c1 t3 end": total 2, then count 1, then total 3, all in one turn, and
// then the end (without it the operation runs until cancelled).
std::vector<std::pair<char, std::int64_t>> progressSteps(const std::string& text) {
  // Reads only words that begin with t or c, so "end" is passed over: "t2 c1 t3 end" gives (t,2),
  // (c,1), (t,3). Such a word needs digits after its letter, or stoll throws. Operation and test
  // parse with this same function.
  std::vector<std::pair<char, std::int64_t>> steps;
  std::istringstream words(text);
  for (std::string word; words >> word;)
    if (word[0] == 't' || word[0] == 'c') steps.emplace_back(word[0], std::stoll(word.substr(1)));
  return steps;
}

// Text and mode cross the connection and tell EchoOperation what to do. Encoding and decoding must
// use the same keys.
class EchoRequest : public KXTTaskRequest {
 public:
  EchoRequest(std::string text, Mode mode) : text(std::move(text)), mode(mode) {}
  // A missing text decodes as an empty string, so a decoded request can't be told from one sent
  // with no text.
  explicit EchoRequest(PFCoder& coder)
      : KXTTaskRequest(coder),
        text(coder.decodeStringForKey("text").value_or("")),
        mode(static_cast<Mode>(coder.decodeIntegerForKey("mode"))) {}
  void encodeWithCoder(PFCoder& coder) const override {
    // The base class writes its own part first, as the decoding constructor above reads it through
    // the base.
    KXTTaskRequest::encodeWithCoder(coder);
    coder.encodeValue(text, "text");
    coder.encodeInteger(static_cast<long>(mode), "mode");
  }
  // Names the one result class this request accepts. It has to follow any renaming of EchoResult,
  // since it is a plain string.
  std::string whitelistedClassForResultObject() const override { return "EchoResult"; }
  bool keepsResultArchive() const override { return keepsArchive; }
  std::string text;
  Mode mode;
  bool keepsArchive = false;  // the client's side only
};

class EchoResult : public KXTTaskResultObject {
 public:
  explicit EchoResult(std::string text) : text(std::move(text)) {}
  explicit EchoResult(PFCoder& coder) : KXTTaskResultObject(coder), text(coder.decodeStringForKey("text").value_or("")) {}
  void encodeWithCoder(PFCoder& coder) const override { coder.encodeValue(text, "text"); }
  std::string text;
};

// A result class that is registered like EchoResult but that EchoRequest doesn't allow, so its
// rejection rests on the request's choice and not on an unknown name.
class OtherResult : public KXTTaskResultObject {
 public:
  OtherResult() = default;
  explicit OtherResult(PFCoder& coder) : KXTTaskResultObject(coder) {}
};

PF_REGISTER_CLASS(EchoRequest, KXTTaskRequest);
PF_REGISTER_CLASS(EchoResult, KXTTaskResultObject);
PF_REGISTER_CLASS(OtherResult, KXTTaskResultObject);

namespace {

// What the server side saw. The delegate owns it and the operations write to it through a plain
// pointer, so the delegate has to outlive them.
struct ServerLog {
  int cancels = 0;
  std::vector<std::string> notificationsFromClient;
  int interrupts = 0;
  int invalidations = 0;
};

// The server's half of a request. main() only schedules run() on the main loop, and run() either
// ends the operation at once or leaves it executing until a client notification or a cancel ends
// it.
class EchoOperation : public KXTTaskOperation {
 public:
  EchoOperation(std::shared_ptr<KXTTaskRequest> request, ServerLog* log) : KXTTaskOperation(std::move(request)), log_(log) {}

  void processNotificationWithName(const std::string& name, const PFValue::Dictionary& userInfo) override {
    EXPECT_TRUE(PFIsMainThread());
    // The notification must carry a string under "value": at() throws when the key is absent.
    log_->notificationsFromClient.push_back(name + "=" + *userInfo.at("value").stringValue());
    // This is the only way a Notify request ends normally. Its result text shows the test that the
    // client's answer came this far.
    endOperationWithResultObject(std::make_shared<EchoResult>("answered " + name));
  }

 protected:
  void main() override {
    // The block holds a strong reference, so the operation is still there when the main loop gets
    // to run().
    auto self = sharedAs<EchoOperation>();
    PFRunLoop::main().performBlock([self] { self->run(); });
  }
  void didCancel() override {
    auto self = sharedAs<EchoOperation>();
    PFRunLoop::main().performBlock([self] {
      // Each cancel is counted, but the operation is ended only if it is still executing, because
      // it may have ended before this block gets its turn.
      ++self->log_->cancels;
      if (self->isExecuting()) self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
    });
  }

 private:
  void run() {
    // The operation may have ended between main() and this turn of the loop, for example by a
    // cancel, and must not end a second time.
    if (!isExecuting()) return;
    // The cast holds because the server delegate builds an EchoOperation only for an EchoRequest.
    auto& request = static_cast<EchoRequest&>(*this->request());
    switch (request.mode) {
      case Mode::Result: return endOperationWithResultObject(std::make_shared<EchoResult>(request.text));
      case Mode::Error:
        return endOperationWithError(PFError::errorWithDomain("EchoDomain", 7, {{"why", request.text}}));
      case Mode::Progress:
        // Three changes and the end, all in one turn of the loop, so the last counts have to reach
        // the client although the result follows directly.
        setTotalUnitCount(2);
        setCompletedUnitCount(1);
        setCompletedUnitCount(2);
        return endOperationWithResultObject(std::make_shared<EchoResult>(request.text));
      case Mode::ProgressSteps:
        for (const auto& [which, count] : progressSteps(request.text)) {
          if (which == 't') setTotalUnitCount(count);
          if (which == 'c') setCompletedUnitCount(count);
        }
        // The test looks for the same "end" in the text to decide whether to wait for a finish or
        // to cancel.
        if (request.text.find("end") == std::string::npos) return;
        return endOperationWithResultObject(std::make_shared<EchoResult>(request.text));
      case Mode::Notify:
        postNotificationWithName("serverSays", {{"value", request.text}});
        return;  // ends when the client answers
      case Mode::WrongResultClass: return endOperationWithResultObject(std::make_shared<OtherResult>());
      case Mode::WaitForCancel:
      // The operation stays executing, and the block queued by didCancel() is what ends it.
      case Mode::Hang: return;
    }
  }
  ServerLog* log_;
};

class EchoServerDelegate : public KXTTaskServerDelegate {
 public:
  ServerLog log;
  std::shared_ptr<KXTTaskOperation> serverClientSessionOperationForRequest(const std::shared_ptr<KXTTaskServer>&,
                                                                           const std::shared_ptr<KXTTaskSession>&,
                                                                           const std::shared_ptr<KXTTaskRequest>& request,
                                                                           PFErrorRef* error) override {
    // Two ways to refuse: here validateRequest has the chance to fill in the error, while an
    // unknown request class on the next line returns null and sets none.
    if (!KXTTaskOperation::validateRequest(request, error)) return nullptr;
    if (!std::dynamic_pointer_cast<EchoRequest>(request)) return nullptr;  // no handler: 501
    return std::make_shared<EchoOperation>(request, &log);
  }
  void serverClientSessionDidInterruptWithError(const std::shared_ptr<KXTTaskServer>&,
                                                const std::shared_ptr<KXTTaskSession>& session, const PFErrorRef&) override {
    // Count and invalidation happen in one callback, so a test that waits for the count on the
    // main loop finds the session already invalidated.
    ++log.interrupts;
    session->invalidate();
  }
  void serverClientSessionDidInvalidate(const std::shared_ptr<KXTTaskServer>&, const std::shared_ptr<KXTTaskSession>&) override {
    ++log.invalidations;
  }
};

// Listens both to the client and to single task operations. The two kinds of notification share
// one list, where those of a task carry the prefix "task:" and no value.
class RecordingClientDelegate : public KXTTaskClientDelegate, public KXTTaskOperationNotificationDelegate {
 public:
  int connects = 0, disconnects = 0, invalidations = 0;
  std::vector<PFErrorRef> interrupts;
  std::vector<std::string> notifications;
  // Optional: lets a test answer a task's notification through the operation it came from.
  std::function<void(const std::shared_ptr<KXTRemoteTaskOperation>&, const std::string&, const PFValue::Dictionary&)> onTaskNotification;

  void clientDidConnect(const std::shared_ptr<KXTTaskClient>&) override { ++connects; }
  void clientDidDisconnect(const std::shared_ptr<KXTTaskClient>&) override { ++disconnects; }
  void clientDidInvalidate(const std::shared_ptr<KXTTaskClient>&) override { ++invalidations; }
  void clientDidInterruptWithError(const std::shared_ptr<KXTTaskClient>&, const PFErrorRef& error) override {
    EXPECT_TRUE(PFIsMainThread());
    interrupts.push_back(error);
  }
  void clientDidReceiveNotificationWithNameUserInfo(const std::shared_ptr<KXTTaskClient>&, const std::string& name,
                                                    const PFValue::Dictionary& userInfo) override {
    EXPECT_TRUE(PFIsMainThread());
    // description() also takes values that aren't strings, so a number 5 is logged as "Direct=5".
    notifications.push_back(name + "=" + userInfo.at("value").description());
  }
  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>& operation,
                                                        const std::string& name, const PFValue::Dictionary& userInfo) override {
    EXPECT_TRUE(PFIsMainThread());
    notifications.push_back("task:" + name);
    if (onTaskNotification) onTaskNotification(operation, name, userInfo);
  }
};

enum class Link { InProcess, UnixSocket, TCP };

std::string connectionSocketPath() {
  // The process id keeps parallel test runs apart and the counter keeps the tests of one run
  // apart: process 321 first gets kxt321-1.sock, then kxt321-2.sock. The whole path has to fit
  // into sun_path, which is only about a hundred bytes.
  static int counter = 0;
  const char* home = std::getenv("LESSONARY_HOME");
  return std::string(home ? home : "/tmp") + "/kxt" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".sock";
}

// Runs every test below over each kind of link. The server is made anew for each test, and only
// connectTransport() knows how a client reaches it.
class KXTTaskConnectionTest : public ::testing::TestWithParam<Link> {
 protected:
  void SetUp() override {
    server = std::make_shared<KXTTaskServer>();
    server->setDelegate(serverDelegate);
    // The two socket links need a listener that passes incoming transports to the server. The
    // in-process link has none, as connectTransport() hands the far end over itself.
    if (GetParam() == Link::UnixSocket) {
      path = connectionSocketPath();
      PFErrorRef error;
      // The listener keeps its handler, so a strong reference there would hold the server alive;
      // with a weak one, a connection that comes after the server has gone is dropped.
      std::weak_ptr<KXTTaskServer> weak = server;
      listener = KXTUnixSocketListener::listenAtPath(
          path, [weak](std::shared_ptr<KXTRemoteTransport> transport) {
            if (auto s = weak.lock()) s->connectWithClientTransport(transport);
          },
          &error);
      ASSERT_NE(listener, nullptr) << PFVerboseDescription(error);
    }
    if (GetParam() == Link::TCP) {
      PFErrorRef error;
      std::weak_ptr<KXTTaskServer> weak = server;
      auto options = std::make_shared<KXTRemoteConnectionSocketOptions>();
      options->setKeepAliveEnabled(true);
      options->setKeepAliveDelay(30);
      tcpListener = KXTTCPListener::listenOnAddressPort(
          "127.0.0.1", 0, options,
          [weak](std::shared_ptr<KXTRemoteTransport> transport) {
            if (auto s = weak.lock()) s->connectWithClientTransport(transport);
          },
          &error);
      ASSERT_NE(tcpListener, nullptr) << PFVerboseDescription(error);
    }
  }
  void TearDown() override {
    // Listeners go first, so no new connection reaches a server that is shutting down. The last
    // line then runs the blocks still queued, while the delegate and the log they write to exist.
    if (listener) listener->invalidate();
    if (tcpListener) tcpListener->invalidate();
    server->invalidate();
    PFRunLoop::main().runPending();
  }

  // A client transport whose far end the server serves.
  KXTTransportRef connectTransport() {
    if (GetParam() == Link::InProcess) {
      KXTTransportRef mine, theirs;
      // Makes two joined ends: the server gets one and the caller the other, still unopened, just
      // as with the socket links.
      KXTRemoteTransport::createRemoteTransportPairWithTransportAndTransport(&mine, &theirs);
      server->connectWithClientTransport(theirs);
      return mine;
    }
    KXTTransportRef transport;
    PFErrorRef error;
    bool done = false;
    // The completion writes to locals by reference, so this function has to stay until it has run;
    // the wait below sees to that.
    auto completion = [&](std::shared_ptr<KXTRemoteTransport> t, PFErrorRef e) {
      transport = t;
      error = e;
      done = true;
    };
    if (GetParam() == Link::TCP)
      KXTRemoteTransport::connectToHostPort("127.0.0.1", tcpListener->port(), nullptr, completion);
    else
      KXTRemoteTransport::connectToUnixSocketAtPath(path, completion);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return done; }));
    EXPECT_EQ(error, nullptr) << PFVerboseDescription(error);
    return transport;
  }

  std::shared_ptr<KXTTaskClient> connectClient(const std::shared_ptr<RecordingClientDelegate>& delegate) {
    auto client = std::make_shared<KXTTaskClient>();
    client->setDelegate(delegate);
    // Set before connecting, so that it is there for the server's session, where a test reads
    // platform back as 2.
    client->setUserInfo({{"platform", 2}});
    client->connectWithTransport(connectTransport());
    // Expects a delegate that hasn't been used for another client, as it waits for exactly one
    // connect.
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return delegate->connects == 1; }));
    // The two ends become ready separately, and tests index clientSessions()[0] straight away.
    // With an earlier session still open this wait would be met at once, so it suits one client
    // per test.
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return server->clientSessions().size() >= 1; }));
    return client;
  }

  // Sends one EchoRequest and, unless told otherwise, waits for its end. With wait false the
  // operation may not even have started when it is returned.
  std::shared_ptr<KXTRemoteTaskOperation> run(const std::shared_ptr<KXTTaskClient>& client, std::string text, Mode mode,
                                              bool wait = true) {
    auto op = client->prepareTaskOperationForRequest(std::make_shared<EchoRequest>(std::move(text), mode));
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(op);
    if (wait) {
      // The server's half runs on the main loop of this same process, so the wait has to turn that
      // loop; simply blocking here would stop the answer from being made.
      EXPECT_TRUE(PFRunMainLoopUntil([&] { return op->isFinished(); }));
    }
    return op;
  }

  // Held by the fixture, so its log can still be read after the server has been invalidated.
  std::shared_ptr<EchoServerDelegate> serverDelegate = std::make_shared<EchoServerDelegate>();
  std::shared_ptr<KXTTaskServer> server;
  std::shared_ptr<KXTUnixSocketListener> listener;
  std::shared_ptr<KXTTCPListener> tcpListener;
  std::string path;
};

TEST_P(KXTTaskConnectionTest, RequestRoundTripsWithResultOrError) {
  auto delegate = std::make_shared<RecordingClientDelegate>();
  auto client = connectClient(delegate);
  ASSERT_EQ(server->clientSessions().size(), 1u);
  EXPECT_EQ(server->clientSessions()[0]->userInfo().at("platform"), PFValue(2));

  auto ok = run(client, "hello", Mode::Result);
  auto result = std::dynamic_pointer_cast<EchoResult>(ok->resultObject());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->text, "hello");
  EXPECT_EQ(ok->error(), nullptr);

  auto failed = run(client, "because", Mode::Error);
  ASSERT_NE(failed->error(), nullptr);
  // Domain, code and user info must all survive the trip, for an error that isn't one of the
  // connection's own codes.
  EXPECT_TRUE(failed->error()->isErrorWithDomainCode("EchoDomain", 7));
  EXPECT_EQ(failed->error()->userInfoValue("why"), PFValue("because"));
  EXPECT_EQ(failed->resultObject(), nullptr);
}

TEST_P(KXTTaskConnectionTest, AResultKeepsTheBytesItCameInOnlyWhenItsRequestAsks) {
  auto delegate = std::make_shared<RecordingClientDelegate>();
  auto client = connectClient(delegate);
  auto keeping = std::make_shared<EchoRequest>("kept", Mode::Result);
  keeping->keepsArchive = true;
  auto kept = client->prepareTaskOperationForRequest(keeping);
  // Started directly, without a wait, so the plain request goes out while this one may still be
  // running. Each result must find its own operation, with only one of them keeping its bytes.
  kept->start();
  auto plain = run(client, "plain", Mode::Result);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return kept->isFinished(); }));
  auto result = std::dynamic_pointer_cast<EchoResult>(kept->resultObject());
  ASSERT_NE(result, nullptr);
  ASSERT_NE(result->keptArchive(), nullptr);
  // Compares with a fresh archive of an equal result, which relies on the archiver giving the same
  // bytes for the same content.
  EXPECT_EQ(*result->keptArchive(), *PFKeyedArchiver::archivedDataWithRootObject(std::make_shared<EchoResult>("kept"), nullptr));
  EXPECT_FALSE(result->keepsArchive()) << "kept bytes are not sent on in place of the result";
  auto other = std::dynamic_pointer_cast<EchoResult>(plain->resultObject());
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->keptArchive(), nullptr);
}

TEST_P(KXTTaskConnectionTest, ProgressReachesTheClient) {
  auto delegate = std::make_shared<RecordingClientDelegate>();
  auto client = connectClient(delegate);
  auto op = client->prepareTaskOperationForRequest(std::make_shared<EchoRequest>("p", Mode::Progress));
  auto target = std::make_shared<PFObject>();
  std::vector<std::pair<std::int64_t, std::int64_t>> seen;
  // Registered before the operation is queued, so no early step is missed.
  op->addTargetSelectorForOperationEvents(
      target, [&](const std::shared_ptr<KXTOperation>& o) { seen.emplace_back(o->completedUnitCount(), o->totalUnitCount()); },
      KXTOperationEventProgressed);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(op);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return op->isFinished(); }));
  ASSERT_FALSE(seen.empty());
  // Pairs here are completed, then total; only the last one is checked, and the next test covers
  // the whole sequence.
  EXPECT_EQ(seen.back(), (std::pair<std::int64_t, std::int64_t>{2, 2}));
  EXPECT_EQ(op->completedUnitCount(), 2);
}

// However the server's steps are sent, the client's observers see the
// counts the server's operation went through, each change in order, with
// none left out: ending at once, or still running.
TEST_P(KXTTaskConnectionTest, TheClientSeesEveryProgressStepInOrder) {
  auto delegate = std::make_shared<RecordingClientDelegate>();
  auto client = connectClient(delegate);
  using Counts = std::pair<std::int64_t, std::int64_t>;  // total, completed
  // Lists with "end" finish by themselves, while the last three leave the operation running. Some
  // steps repeat a value and must not be heard: "t3 t3" gives only (3,0), and "c0" gives nothing
  // at all. Completed may also come before total: "c1 t4 c2 t4 t5 end" gives (0,1), (4,1), (4,2),
  // (5,2).
  for (const std::string steps : {"t1 c1 end", "t2 c1 c2 end", "t2 t3 c3 end", "c1 t4 c2 t4 t5 end", "t1 c1 t1 c1 end",
                                  "t10 c0 c5", "t3 t3", "c0"}) {
    SCOPED_TRACE(steps);
    // What the server's operation goes through: a step that changes nothing
    // is heard by nobody.
    std::vector<Counts> expected;
    // Both counts are taken to start at 0, which is why a leading "c0" changes nothing.
    Counts counts{0, 0};
    for (const auto& [which, count] : progressSteps(steps)) {
      Counts next = which == 't' ? Counts{count, counts.second} : which == 'c' ? Counts{counts.first, count} : counts;
      if (next != counts) expected.push_back(next);
      counts = next;
    }
    auto op = client->prepareTaskOperationForRequest(std::make_shared<EchoRequest>(steps, Mode::ProgressSteps));
    auto target = std::make_shared<PFObject>();
    std::vector<Counts> seen;
    op->addTargetSelectorForOperationEvents(
        target, [&](const std::shared_ptr<KXTOperation>& o) { seen.emplace_back(o->totalUnitCount(), o->completedUnitCount()); },
        KXTOperationEventProgressed);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(op);
    if (steps.find("end") != std::string::npos) {
      ASSERT_TRUE(PFRunMainLoopUntil([&] { return op->isFinished(); }));
      EXPECT_EQ(op->error(), nullptr);
    } else {
      // A running operation's last step reaches the client too.
      if (!expected.empty()) {
        ASSERT_TRUE(PFRunMainLoopUntil([&] { return seen.size() >= expected.size(); }));
      }
      // The wait above stops as soon as enough steps have come. Running on until idle gives a
      // surplus step the chance to arrive and fail the comparison.
      EXPECT_TRUE(PFRunMainLoopUntilIdle());
      EXPECT_FALSE(op->isFinished());
      // Without "end" the server never finishes this operation, so the test has to cancel it
      // before the next round.
      op->cancel();
      ASSERT_TRUE(PFRunMainLoopUntil([&] { return op->isFinished(); }));
    }
    // Compared after the end in both cases, so a finish or a cancel that reports an extra step
    // fails too.
    EXPECT_EQ(seen, expected);
  }
}

TEST_P(KXTTaskConnectionTest, NotificationsTravelBothWays) {
  auto delegate = std::make_shared<RecordingClientDelegate>();
  auto client = connectClient(delegate);

  // The server's call goes to every session, the session's call to its own client only. With one
  // client both arrive, in the order they were posted.
  server->postNotificationWithName("Broadcast", {{"value", "all"}});
  server->clientSessions()[0]->postNotificationWithName("Direct", {{"value", 5}});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return delegate->notifications.size() == 2; }));
  EXPECT_EQ(delegate->notifications, (std::vector<std::string>{"Broadcast=all", "Direct=5"}));

  // The task notifies the client, the client answers into the task.
  delegate->notifications.clear();
  auto request = std::make_shared<EchoRequest>("ping", Mode::Notify);
  // Set on the request before it is sent, together with the delegate on the operation, for a task
  // whose notifications the client wants to answer.
  request->setHandlesNotifications(true);
  auto op = client->prepareTaskOperationForRequest(request);
  op->setNotificationDelegate(delegate);
  // The way round: the server posts "serverSays" with "ping", this hook answers "clientSays" with
  // "ping-pong", and the server's operation ends with "answered clientSays". If the hook didn't
  // answer, the operation would never finish.
  delegate->onTaskNotification = [](const auto& operation, const std::string&, const PFValue::Dictionary& userInfo) {
    operation->postNotificationWithName("clientSays", {{"value", *userInfo.at("value").stringValue() + "-pong"}});
  };
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(op);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return op->isFinished(); }));
  EXPECT_EQ(delegate->notifications, (std::vector<std::string>{"task:serverSays"}));
  EXPECT_EQ(serverDelegate->log.notificationsFromClient, (std::vector<std::string>{"clientSays=ping-pong"}));
  auto result = std::dynamic_pointer_cast<EchoResult>(op->resultObject());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->text, "answered clientSays");
}

TEST_P(KXTTaskConnectionTest, CancelFromTheClientEndsBothSidesWith404) {
  auto delegate = std::make_shared<RecordingClientDelegate>();
  auto client = connectClient(delegate);
  auto op = run(client, "wait", Mode::WaitForCancel, false);
  auto session = server->clientSessions()[0];
  // Waits until the server has the operation, so that the cancel has to cross the connection and
  // doesn't just stop a request that was never sent.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return session->operations().size() == 1; }));
  // Keeps the server's operation alive for the checks below, whatever the session does with it
  // once it has ended.
  auto serverOp = session->operations()[0];
  op->cancel();
  // The server operation's own cancel handling is a block of its own on the
  // main loop, which may run after the operation has ended.
  ASSERT_TRUE(PFRunMainLoopUntil(
      [&] { return op->isFinished() && serverOp->isFinished() && serverDelegate->log.cancels == 1; }));
  EXPECT_TRUE(KXTIsErrorWithCode(op->error(), KXTErrorCancelled));
  EXPECT_TRUE(KXTIsErrorWithCode(serverOp->error(), KXTErrorCancelled));
  // The connection goes on.
  EXPECT_NE(run(client, "after", Mode::Result)->resultObject(), nullptr);
}

TEST_P(KXTTaskConnectionTest, ClosingTheServerMidRequestGivesTheClient503) {
  auto delegate = std::make_shared<RecordingClientDelegate>();
  auto client = connectClient(delegate);
  auto op = run(client, "hang", Mode::Hang, false);
  auto session = server->clientSessions()[0];
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return session->operations().size() == 1; }));
  auto serverOp = session->operations()[0];
  // TearDown() calls this again, so invalidating a server twice has to be harmless to the run.
  server->invalidate();
  // The failed operation and the interrupt notice reach the client separately, so both are waited
  // for.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return op->isFinished() && !delegate->interrupts.empty(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(op->error(), KXTErrorConnectionLost));
  EXPECT_TRUE(serverOp->isCanceled());  // ending the session cancels its operations
  EXPECT_EQ(client->state(), KXTTaskClient::State::Interrupted);
  EXPECT_EQ(delegate->disconnects, 0);  // until the owner asks for it
  // Losing the connection leaves the client in Interrupted; clientDidDisconnect comes only after
  // this call by its owner.
  client->disconnect();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return delegate->disconnects == 1; }));
  // New requests fail at once while there is no connection.
  EXPECT_TRUE(KXTIsErrorWithCode(run(client, "late", Mode::Result)->error(), KXTErrorConnectionLost));
}

TEST_P(KXTTaskConnectionTest, ResultOfAClassOutsideTheAllowedOneIsRejected) {
  auto delegate = std::make_shared<RecordingClientDelegate>();
  auto client = connectClient(delegate);
  // The operation ends with an OtherResult while the request allows only EchoResult. The client
  // must get an error in place of the result, and the error names the message that failed.
  auto op = run(client, "x", Mode::WrongResultClass);
  EXPECT_EQ(op->resultObject(), nullptr);
  ASSERT_NE(op->error(), nullptr);
  EXPECT_TRUE(KXTIsErrorWithCode(op->error(), KXTErrorMessageFailed));
  EXPECT_EQ(op->error()->userInfoValue(kKXTErrorMessageNameKey), PFValue("KXTResultMessage"));
}

TEST_P(KXTTaskConnectionTest, RequestWithoutAHandlerFailsWith501) {
  auto delegate = std::make_shared<RecordingClientDelegate>();
  auto client = connectClient(delegate);
  // A plain KXTTaskRequest is not an EchoRequest, so the delegate returns no operation for it.
  auto op = client->prepareTaskOperationForRequest(std::make_shared<KXTTaskRequest>());
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(op);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return op->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(op->error(), KXTErrorNoHandler));
}

TEST_P(KXTTaskConnectionTest, GarbageFrameClosesOnlyThatConnection) {
  auto delegate = std::make_shared<RecordingClientDelegate>();
  auto client = connectClient(delegate);

  struct Case {
    const char* name;
    PFData frame;
  };
  // Each frame goes over a raw transport that has sent nothing before it, so the server sees it as
  // the first frame of a new session.
  const std::vector<Case> cases = {
      {"too short", PFData{1, 2, 3}},
      {"unknown type", PFData(40, 0xEE)},
      {"request before hello", [] {
         PFData f(19, 0);
         f[0] = 3;
         f[1] = 1;
         return f;
       }()},
  };
  for (const auto& c : cases) {
    // The log runs on through all the cases, so each one looks for a single further interrupt.
    const int interruptsBefore = serverDelegate->log.interrupts;
    auto raw = connectTransport();
    bool ended = false;
    // Opened without a KXTTaskClient on top, so the test decides which bytes go out and still
    // hears when the server ends the link.
    raw->open([](PFData) {}, [&](PFErrorRef) { ended = true; });
    // Two sessions: the healthy client and the raw one. The frame is sent only once the server is
    // serving the second.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return server->clientSessions().size() == 2; })) << c.name;
    ASSERT_TRUE(raw->sendFrame(c.frame));
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return ended && serverDelegate->log.interrupts == interruptsBefore + 1; }))
        << c.name;
    // Back to the healthy client's session alone.
    EXPECT_EQ(server->clientSessions().size(), 1u) << c.name;
    raw->close();
  }
  // The healthy client must not have noticed anything, and the request after this proves its
  // connection still carries traffic.
  EXPECT_TRUE(delegate->interrupts.empty());
  EXPECT_NE(run(client, "still here", Mode::Result)->resultObject(), nullptr);
}

TEST_P(KXTTaskConnectionTest, BatchEndsAfterAllAndKeepsOrder) {
  auto delegate = std::make_shared<RecordingClientDelegate>();
  auto client = connectClient(delegate);
  auto batch = std::make_shared<KXTBatchRemoteTaskOperation>(
      client, std::vector<std::shared_ptr<KXTTaskRequest>>{std::make_shared<EchoRequest>("a", Mode::Result),
                                                           std::make_shared<EchoRequest>("b", Mode::Error),
                                                           std::make_shared<EchoRequest>("c", Mode::Progress)});
  auto target = std::make_shared<PFObject>();
  // Starts false, so the test also fails if the finish is never reported. The observer sets it to
  // true and then takes it back if any child is still running.
  bool allEndedFirst = false;
  batch->addTargetSelectorForOperationEvents(
      target, [&](const std::shared_ptr<KXTOperation>& op) {
        auto& b = static_cast<KXTBatchRemoteTaskOperation&>(*op);
        allEndedFirst = true;
        for (const auto& child : b.remoteTaskOperations()) allEndedFirst = allEndedFirst && child->isFinished();
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(batch);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return batch->isFinished(); }));
  EXPECT_TRUE(allEndedFirst);
  // The second task fails, yet the batch itself ends without an error; failures are read from the
  // single operations.
  EXPECT_EQ(batch->error(), nullptr);
  // The batch counts tasks, not their inner steps: "c" reports two units of its own, but the total
  // is 3. The failed task counts as completed as well.
  EXPECT_EQ(batch->totalUnitCount(), 3);
  EXPECT_EQ(batch->completedUnitCount(), 3);
  // The operations stand in the order of the requests, whichever ended first, so callers can match
  // them by index.
  const auto& ops = batch->remoteTaskOperations();
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(std::static_pointer_cast<EchoRequest>(ops[0]->request())->text, "a");
  EXPECT_EQ(std::static_pointer_cast<EchoRequest>(ops[1]->request())->text, "b");
  EXPECT_EQ(std::static_pointer_cast<EchoRequest>(ops[2]->request())->text, "c");
  EXPECT_NE(ops[0]->resultObject(), nullptr);
  EXPECT_NE(ops[1]->error(), nullptr);
}

// A batch cancelled before it starts its tasks ends each of them as
// cancelled, so that those following a task hear its end.
TEST_P(KXTTaskConnectionTest, ABatchCancelledBeforeItStartsEndsItsTasks) {
  auto delegate = std::make_shared<RecordingClientDelegate>();
  auto client = connectClient(delegate);
  // Cancels once before queueing and once right after it; both orders must end the tasks in the
  // same way.
  for (bool queued : {false, true}) {
    auto batch = std::make_shared<KXTBatchRemoteTaskOperation>(
        client, std::vector<std::shared_ptr<KXTTaskRequest>>{std::make_shared<EchoRequest>("a", Mode::Result),
                                                             std::make_shared<EchoRequest>("b", Mode::Result)});
    auto target = std::make_shared<PFObject>();
    int tasksHeard = 0;
    // The observers follow the tasks and not the batch, since a batch that merely ended itself
    // would leave them waiting.
    for (const auto& task : batch->remoteTaskOperations())
      task->addTargetSelectorForOperationEvents(target, [&](const std::shared_ptr<KXTOperation>&) { ++tasksHeard; },
                                                KXTOperationEventFinished);
    if (queued) {
      // Started (on the main thread, later), then cancelled before it runs.
      KXTOperationQueue::lsk_backgroundQueue()->addOperation(batch);
      batch->cancel();
    } else {
      // Already cancelled when it is queued. It still has to be queued, since the test expects it
      // to finish and its tasks to report their end.
      batch->cancel();
      KXTOperationQueue::lsk_backgroundQueue()->addOperation(batch);
    }
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return batch->isFinished() && tasksHeard == 2; }))
        << "queued first: " << queued << ", tasks heard: " << tasksHeard;
    for (const auto& task : batch->remoteTaskOperations()) {
      ASSERT_NE(task->error(), nullptr);
      EXPECT_EQ(task->error()->code(), KXTErrorCancelled);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Links, KXTTaskConnectionTest, ::testing::Values(Link::InProcess, Link::UnixSocket, Link::TCP),
                         [](const auto& info) {
                           // Named from the link itself, so the order of the values above doesn't
                           // matter.
                           return info.param == Link::InProcess ? "InProcess" : info.param == Link::UnixSocket ? "UnixSocket" : "TCP";
                         });

// Over a real socket only: a length prefix above the maximum.
TEST(KXTUnixSocketTransport, OversizeFrameClosesOnlyThatConnection) {
  auto server = std::make_shared<KXTTaskServer>();
  auto serverDelegate = std::make_shared<EchoServerDelegate>();
  server->setDelegate(serverDelegate);
  const std::string path = connectionSocketPath();
  PFErrorRef error;
  // The handler refers to the local server, so the listener is invalidated first at the end of the
  // test.
  auto listener = KXTUnixSocketListener::listenAtPath(
      path, [&](std::shared_ptr<KXTRemoteTransport> t) { server->connectWithClientTransport(t); }, &error);
  ASSERT_NE(listener, nullptr);

  // A bare socket, because a KXTRemoteTransport writes the length prefix itself and couldn't be
  // made to send this one.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Cuts a path that is too long and still ends it with a zero; the connect below would then fail.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return server->clientSessions().size() == 1; }));
  EXPECT_TRUE(server->clientSessions()[0]->transport() != nullptr);
  // With the highest byte first this announces 2,147,483,647 bytes, and none of them follow. The
  // server has to refuse on the prefix alone instead of waiting for the rest.
  const std::uint8_t header[4] = {0x7F, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(::write(fd, header, 4), 4);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return serverDelegate->log.interrupts == 1; }));
  EXPECT_TRUE(server->clientSessions().empty());
  char byte;
  // A read of 0 bytes means the other end has closed. The socket is blocking, so a connection left
  // open would stall the test here.
  EXPECT_EQ(::read(fd, &byte, 1), 0);  // the server closed it
  ::close(fd);
  listener->invalidate();
  server->invalidate();
}

TEST(KXTUnixSocketListener, RefusesToReplaceAFileThatIsNotASocket) {
  const std::string path = connectionSocketPath();
  // Puts an empty ordinary file where the socket should go.
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  PFErrorRef error;
  auto listener = KXTUnixSocketListener::listenAtPath(path, [](auto) {}, &error);
  EXPECT_EQ(listener, nullptr);
  EXPECT_NE(error, nullptr);
  // The refusal must leave the file in place; the test removes it itself.
  EXPECT_EQ(::access(path.c_str(), F_OK), 0);
  ::unlink(path.c_str());
}

}  // namespace
