// The transport providers: the teacher daemon over its Unix-domain socket,
// and the in-process stand-in of the student daemon.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/kestrix/KXTUnixSocketListener.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformLearnerdTransportProvider.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformMentorixdTransportProvider.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKFetchActiveControlGroupIdentifierRequest.h"
#include "platform/lessonarykit/requests/LSKFetchActiveControlGroupIdentifierResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchCoursesRequest.h"
#include "platform/lessonarykit/requests/LSKFetchCoursesResultObject.h"
#include "platform/lessonarykit/transport/LSKLearnerdStandIn.h"
#include "platform/lessonarykit/requests/LSKSetVolumeRequest.h"

namespace {

// Used both for the daemon's answer and for the expected value. The two are separate calls, so
// tests compare with isEqual and not by pointer.
FWFControlGroupIdentifierRef providersGroupIdentifier() {
  return FWFControlGroupIdentifier::initWithString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F:7");
}

// What one fetch delivered. It is held through a shared pointer, so the completion owns it
// together with the caller that waits for it.
struct Fetched {
  bool called = false;
  bool calledInline = false;
  KXTTransportRef transport;
  PFErrorRef error;
};

// Asks the provider for a transport, then runs the main loop until the completion has come. The
// completion must not run inside the call itself, which is part of what these tests check of a
// provider.
Fetched fetchTransport(LSKTransportProviding& provider) {
  auto fetched = std::make_shared<Fetched>();
  bool returned = false;
  provider.fetchTransportWithCompletion([fetched, &returned](KXTTransportRef transport, PFErrorRef error) {
    fetched->calledInline = !returned;
    fetched->called = true;
    fetched->transport = std::move(transport);
    fetched->error = std::move(error);
  });
  returned = true;
  // This has to be read before the main loop runs: afterwards `called` is true either way, and a
  // completion run inline could not be told from a later one.
  EXPECT_FALSE(fetched->called) << "the completion ran inside the call";
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return fetched->called; }));
  return *fetched;
}

// Sends `request` over a task client on `transport` and waits for its end.
std::shared_ptr<KXTRemoteTaskOperation> perform(const std::shared_ptr<KXTTaskClient>& client,
                                                const std::shared_ptr<KXTTaskRequest>& request) {
  // The operation runs on the background queue while this thread keeps the main loop turning.
  // ActiveGroupOperation answers from a main loop block in this same process, so a plain blocking
  // wait here would hold up the very answer it waits for.
  auto operation = client->prepareTaskOperationForRequest(request);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  return operation;
}

// --- Teacher daemon ---------------------------------------------------------

// Answers the fetch of the class in session, like the daemon does.
class ActiveGroupOperation : public KXTTaskOperation {
 public:
  using KXTTaskOperation::KXTTaskOperation;

 protected:
  // The operation does not end when main returns. It ends when the block on the main loop hands
  // over the result, so a block that did not run would leave the client's request waiting.
  void main() override {
    // The block holds this strong reference, which keeps the operation alive between the return of
    // main and the answer.
    auto self = sharedAs<ActiveGroupOperation>();
    PFRunLoop::main().performBlock([self] {
      auto result = std::make_shared<LSKFetchActiveControlGroupIdentifierResultObject>();
      result->setGroupIdentifier(providersGroupIdentifier());
      self->endOperationWithResultObject(result);
    });
  }
};

// Gives an ActiveGroupOperation for whatever request arrives, without looking at its class, and
// leaves the error argument untouched.
class DaemonDelegate : public KXTTaskServerDelegate {
 public:
  std::shared_ptr<KXTTaskOperation> serverClientSessionOperationForRequest(
      const std::shared_ptr<KXTTaskServer>&, const std::shared_ptr<KXTTaskSession>&,
      const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef*) override {
    return std::make_shared<ActiveGroupOperation>(request);
  }
};

// The whole path in one process: the listener accepts the provider's connection, the server gets
// the accepted transport, and a client on the fetched transport has its request answered by the
// delegate's operation.
TEST(LSKCurrentPlatformMentorixdTransportProvider, ConnectsToTheDaemonSocketUnderTheHome) {
  PFTestHome home;
  // The path follows the home in force, so the PFTestHome has to exist before the path is asked
  // for.
  EXPECT_EQ(LSKCurrentPlatformMentorixdTransportProvider::socketPath(), home.path() + "/run/mentorixd.sock");
  // Binding a Unix-domain socket makes the socket file but not its directory, so `run` has to be
  // there before listening.
  ASSERT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(home.path() + "/run", true, 0700));

  auto delegate = std::make_shared<DaemonDelegate>();
  auto server = std::make_shared<KXTTaskServer>();
  server->setDelegate(delegate);
  PFErrorRef error;
  auto listener = KXTUnixSocketListener::listenAtPath(
      LSKCurrentPlatformMentorixdTransportProvider::socketPath(),
      [server](std::shared_ptr<KXTRemoteTransport> transport) { server->connectWithClientTransport(transport); },
      &error);
  ASSERT_TRUE(listener) << error->verboseDescription();

  LSKCurrentPlatformMentorixdTransportProvider provider(nullptr, std::nullopt, "org.example.mentorixd");
  auto fetched = fetchTransport(provider);
  ASSERT_TRUE(fetched.transport) << fetched.error->verboseDescription();
  EXPECT_FALSE(fetched.error);

  auto client = std::make_shared<KXTTaskClient>();
  client->connectWithTransport(fetched.transport);
  auto operation = perform(client, std::make_shared<LSKFetchActiveControlGroupIdentifierRequest>());
  ASSERT_FALSE(operation->error()) << operation->error()->verboseDescription();
  // The cast gives null for a result of another class, which the next assertion turns into a
  // failure before anything is read from it.
  auto result = std::dynamic_pointer_cast<LSKFetchActiveControlGroupIdentifierResultObject>(operation->resultObject());
  ASSERT_TRUE(result);
  ASSERT_TRUE(result->groupIdentifier());
  EXPECT_TRUE(result->groupIdentifier()->isEqual(*providersGroupIdentifier()));

  client->invalidate();
  listener->invalidate();
  server->invalidate();
}

// Three ways for connecting to fail, which the system may report with different codes. The caller
// sees the same domain, code and text for each, and the system's reason stays available as the
// underlying error.
TEST(LSKCurrentPlatformMentorixdTransportProvider, WithoutADaemonAnswersThatItIsNotRunning) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> prepare;
  };
  const std::vector<Case> cases = {
      {"no socket", [](const std::string&) {}},
      {"a socket nobody listens on",
       [](const std::string& path) {
         // Bound and closed: the file stays, connecting is refused.
         int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         // A failed assertion leaves only this lambda; the case then goes on with the failure
         // recorded.
         ASSERT_GE(fd, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // The structure is zeroed and at most one byte less than the array is copied, so the path
         // stays null-terminated.
         std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
         ::close(fd);
       }},
      {"a plain file", [](const std::string& path) { std::ofstream(path) << "not a socket"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new home for each case keeps the file made by one case out of the next. It must come
    // before socketPath(), which is derived from it.
    PFTestHome home;
    ASSERT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(home.path() + "/run", true, 0700));
    c.prepare(LSKCurrentPlatformMentorixdTransportProvider::socketPath());

    LSKCurrentPlatformMentorixdTransportProvider provider;
    auto fetched = fetchTransport(provider);
    EXPECT_FALSE(fetched.transport);
    ASSERT_TRUE(fetched.error);
    EXPECT_TRUE(fetched.error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorServiceUnavailable));
    EXPECT_EQ(fetched.error->localizedDescription(), "The teacher daemon is not running.");
    EXPECT_TRUE(fetched.error->underlyingError());
  }
}

// The daemon's user comes from the connected socket, not from the file: a
// listener of another user is refused even when the file looks right, and
// the connection is closed.
TEST(LSKCurrentPlatformMentorixdTransportProvider, RefusesADaemonOfAnotherUser) {
  PFTestHome home;
  ASSERT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(home.path() + "/run", true, 0700));
  const std::string path = LSKCurrentPlatformMentorixdTransportProvider::socketPath();
  // Keeps the accepted transports alive, so that the test can open the first one later and watch
  // it end.
  std::vector<std::shared_ptr<KXTRemoteTransport>> accepted;
  PFErrorRef error;
  auto listener = KXTUnixSocketListener::listenAtPath(
      path, [&accepted](std::shared_ptr<KXTRemoteTransport> t) { accepted.push_back(t); }, &error);
  ASSERT_TRUE(listener);

  LSKCurrentPlatformMentorixdTransportProvider provider;
  // Any value but the test's own user ID will do: with 1000 the provider expects 1001, and the
  // listener in this process looks like another user's without a second account.
  provider.setExpectedDaemonUserID(::getuid() + 1);
  auto fetched = fetchTransport(provider);
  EXPECT_FALSE(fetched.transport);
  ASSERT_TRUE(fetched.error);
  EXPECT_TRUE(fetched.error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorServiceUnavailable));
  ASSERT_TRUE(fetched.error->underlyingError());
  // The outer error is the one a missing daemon gives as well. EPERM underneath is what shows that
  // the user check refused the connection.
  EXPECT_EQ(fetched.error->underlyingError()->code(), EPERM);
  // The listener did accept the connection, so the refusal came after connecting and not from a
  // failure to connect.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return accepted.size() == 1; }));
  bool ended = false;
  // Opening the accepted side lets it notice that the provider has closed the other end; the end
  // handler is the evidence.
  accepted[0]->open([](PFData) {}, [&](PFErrorRef) { ended = true; });
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return ended; }));

  // The daemon's own user is trusted.
  provider.setExpectedDaemonUserID(::getuid());
  // Provider and listener are the same as before and only the expected user has changed, so the
  // earlier refusal rested on the user ID alone.
  EXPECT_TRUE(fetchTransport(provider).transport);
  listener->invalidate();
}

// --- Student daemon stand-in -----------------------------------------------

class LSKLearnerdStandInTest : public ::testing::Test {
 protected:
  void TearDown() override {
    LSKLearnerdStandIn::shared()->removeAllHandlers();
    if (client) client->invalidate();
  }
  void connect() {
    LSKCurrentPlatformLearnerdTransportProvider provider;
    auto fetched = fetchTransport(provider);
    ASSERT_TRUE(fetched.transport);
    client = std::make_shared<KXTTaskClient>();
    client->connectWithTransport(fetched.transport);
  }
  std::shared_ptr<KXTTaskClient> client;
};

TEST_F(LSKLearnerdStandInTest, AnswersThatTheStudentDaemonIsNotAvailable) {
  connect();
  // The elements are converted to the base pointer by hand because a braced list in a range-for
  // needs a single element type.
  for (std::shared_ptr<KXTTaskRequest> request :
       {std::shared_ptr<KXTTaskRequest>(std::make_shared<LSKFetchCoursesRequest>()),
        std::shared_ptr<KXTTaskRequest>(std::make_shared<LSKSetVolumeRequest>())}) {
    SCOPED_TRACE(request->className());
    auto operation = perform(client, request);
    ASSERT_TRUE(operation->error());
    EXPECT_TRUE(operation->error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorServiceUnavailable));
    EXPECT_EQ(operation->error()->localizedDescription(), "The student daemon is not available on this computer.");
    EXPECT_FALSE(operation->resultObject());
  }
}

// Handlers are found by request class name. The test goes through three states on one connection:
// a handler for the class, a class without one, and the same class after its handler was removed.
TEST_F(LSKLearnerdStandInTest, AnswersWithAnInstalledHandlerForThatClassOnly) {
  std::vector<std::string> served;
  LSKLearnerdStandIn::shared()->setHandlerForRequestClassName(
      "LSKFetchCoursesRequest", [&served](const std::shared_ptr<KXTTaskOperation>& operation) {
        served.push_back(operation->request()->className());
        auto result = std::make_shared<LSKFetchCoursesResultObject>();
        auto course = std::make_shared<LSKCourse>(providersGroupIdentifier(), 1);
        course->setName("Art");
        result->setCourses(std::vector<std::shared_ptr<LSKCourse>>{course});
        operation->endOperationWithResultObject(result);
      });
  connect();

  auto operation = perform(client, std::make_shared<LSKFetchCoursesRequest>());
  ASSERT_FALSE(operation->error()) << operation->error()->verboseDescription();
  auto result = std::dynamic_pointer_cast<LSKFetchCoursesResultObject>(operation->resultObject());
  ASSERT_TRUE(result && result->courses());
  ASSERT_EQ(result->courses()->size(), 1u);
  EXPECT_EQ((*result->courses())[0]->name(), "Art");
  // The exact list shows that the handler ran once, for this class.
  EXPECT_EQ(served, std::vector<std::string>{"LSKFetchCoursesRequest"});

  // Other classes are still not available; a removed answer is gone.
  auto other = perform(client, std::make_shared<LSKSetVolumeRequest>());
  ASSERT_TRUE(other->error());
  EXPECT_TRUE(other->error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorServiceUnavailable));
  LSKLearnerdStandIn::shared()->removeHandlerForRequestClassName("LSKFetchCoursesRequest");
  auto removed = perform(client, std::make_shared<LSKFetchCoursesRequest>());
  ASSERT_TRUE(removed->error());
  EXPECT_TRUE(removed->error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorServiceUnavailable));
  // Still one entry: the request sent after the removal did not reach the old handler.
  EXPECT_EQ(served.size(), 1u);
}

// The handler returns without ending its operation, so the request stays open on both sides until
// the client cancels it.
TEST_F(LSKLearnerdStandInTest, AnAnswerThatKeepsRunningEndsWhenTheClientCancels) {
  int started = 0;
  LSKLearnerdStandIn::shared()->setHandlerForRequestClassName(
      "LSKSetVolumeRequest", [&started](const std::shared_ptr<KXTTaskOperation>&) { ++started; });
  connect();
  auto operation = client->prepareTaskOperationForRequest(std::make_shared<LSKSetVolumeRequest>());
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return started == 1; }));
  operation->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(operation->error(), KXTErrorCancelled));
  // The stand-in's side ends too: its session holds no running operation.
  auto& sessions = LSKLearnerdStandIn::shared()->server()->clientSessions();
  EXPECT_TRUE(PFRunMainLoopUntil(
      [&] {
        for (const auto& session : sessions)
          if (!session->operations().empty()) return false;
        return true;
      }));
}

}  // namespace
