// The real mentorixd-varnix process on a temporary home, driven through the
// app-side daemon proxy over its admin socket.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>


#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKDaemonState.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "extension_host/MXDAdminSocketHost.h"
#include "extension_host/tests/MXDDaemonProcess.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/testing/PFTestProcess.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/LSKCurrentPlatformMentorixdTransportProvider.h"

namespace {
using DaemonProcess = MXDDaemonProcess;

class MXDDaemonProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>()); }

  std::shared_ptr<MXKMentorixDaemonProxy> connectedProxy() { return MXDConnectedProxy(); }

  std::shared_ptr<MXKDaemonState> fetchState(const std::shared_ptr<MXKMentorixDaemonProxy>& proxy) {
    auto operation = MXDPerform(proxy, std::make_shared<MXKFetchMentorixDaemonStateRequest>());
    EXPECT_FALSE(operation->error()) << operation->error()->verboseDescription();
    auto result = std::dynamic_pointer_cast<MXKFetchMentorixDaemonStateResultObject>(operation->resultObject());
    return result ? result->daemonState() : nullptr;
  }

  std::string socketPath() const { return MXDAdminSocketHost::socketPathInHome(home_.path()); }

  PFTestHome home_;
};
}  // namespace

TEST_F(MXDDaemonProcessTest, AnswersTheAppSideProxyAndQuitsWithStatusZero) {
  DaemonProcess daemon(home_.path(), "daemon");
  ASSERT_TRUE(daemon.waitUntilListening()) << daemon.log();
  struct stat info {};
  ASSERT_EQ(::stat(MXDAdminSocketHost::runDirectoryInHome(home_.path()).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  auto proxy = connectedProxy();
  auto state = fetchState(proxy);
  ASSERT_TRUE(state) << daemon.log();
  EXPECT_TRUE(state->dictionaryRepresentation().contains("LessonaryManagerState"));

  // The daemon ends its process at once: the request ends with the connection.
  auto quit = MXDPerform(proxy, std::make_shared<MXKQuitMentorixdRequest>());
  ASSERT_TRUE(quit->isFinished());
  EXPECT_EQ(daemon.waitForExitStatus(), 0) << daemon.log();
}

TEST_F(MXDDaemonProcessTest, ASecondDaemonOnTheSameHomeRefusesToStart) {
  DaemonProcess first(home_.path(), "first");
  ASSERT_TRUE(first.waitUntilListening()) << first.log();

  DaemonProcess second(home_.path(), "second");
  EXPECT_EQ(second.waitForExitStatus(), 1);
  EXPECT_NE(second.log().find("already running"), std::string::npos) << second.log();

  // The first still serves, on the same socket.
  auto proxy = connectedProxy();
  EXPECT_TRUE(fetchState(proxy));
}

TEST_F(MXDDaemonProcessTest, EndsCleanlyOnTerminationSignals) {
  for (int signal : {SIGTERM, SIGINT}) {
    DaemonProcess daemon(home_.path(), "daemon-" + std::to_string(signal));
    ASSERT_TRUE(daemon.waitUntilListening()) << daemon.log();
    ASSERT_EQ(::kill(daemon.pid(), signal), 0);
    EXPECT_EQ(daemon.waitForExitStatus(), 0) << "signal " << signal << "\n" << daemon.log();
    EXPECT_FALSE(PFFileManager::defaultManager().fileExistsAtPath(socketPath())) << "signal " << signal;
  }
}

TEST_F(MXDDaemonProcessTest, StartsOverTheSocketOfADaemonThatDied) {
  {
    DaemonProcess killed(home_.path(), "killed");
    ASSERT_TRUE(killed.waitUntilListening()) << killed.log();
    ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
    EXPECT_EQ(killed.waitForExitStatus(), -1);
  }
  ASSERT_TRUE(PFFileManager::defaultManager().fileExistsAtPath(socketPath()));

  DaemonProcess daemon(home_.path(), "daemon");
  ASSERT_TRUE(daemon.waitUntilListening()) << daemon.log();
  auto proxy = connectedProxy();
  EXPECT_TRUE(fetchState(proxy));
}

TEST_F(MXDDaemonProcessTest, AnotherUserCannotReachTheSocket) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user; the peer check is tested with an injected user id";
  DaemonProcess daemon(home_.path(), "daemon");
  ASSERT_TRUE(daemon.waitUntilListening()) << daemon.log();
  const std::string path = socketPath();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  // The child only makes async-signal-safe calls.
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool refused = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EACCES;
    ::_exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a second user reached the socket (2: could not become that user)";
}

// A catalog file cut short (a disk that filled up, a copy stopped midway) is
// kept beside itself, never written over, and the daemon starts empty and
// serves; the new catalog is the owner's only.
TEST_F(MXDDaemonProcessTest, KeepsACatalogFileItCannotReadAndServes) {
  const std::string folder = PFPathByAppendingComponent(home_.path(), "Library/mentorixd/CourseCatalog");
  const std::string file = PFPathByAppendingComponent(folder, "MXKAdHocCourseCatalogKey");
  const auto create = [&](const std::shared_ptr<MXKMentorixDaemonProxy>& proxy, const std::string& name) {
    auto operation = MXDPerform(proxy, std::make_shared<MXKCreateCourseRequest>(name, std::nullopt, std::nullopt,
                                                                             std::nullopt, std::nullopt, MXKStringList(),
                                                                             MXKStringList(), std::nullopt));
    EXPECT_FALSE(operation->error()) << operation->error()->verboseDescription();
  };
  const auto courseNames = [&](const std::shared_ptr<MXKMentorixDaemonProxy>& proxy) {
    std::vector<std::string> names;
    auto operation = MXDPerform(proxy, std::make_shared<MXKFetchCoursesRequest>());
    EXPECT_FALSE(operation->error()) << operation->error()->verboseDescription();
    auto result = std::dynamic_pointer_cast<MXKFetchCoursesResultObject>(operation->resultObject());
    const auto courses = result ? result->courses() : decltype(result->courses())();
    if (courses)
      for (const auto& course : *courses) names.push_back(course->courseName().value_or(""));
    return names;
  };
  {
    DaemonProcess daemon(home_.path(), "first");
    ASSERT_TRUE(daemon.waitUntilListening()) << daemon.log();
    auto proxy = connectedProxy();
    create(proxy, "Biology");
    MXDPerform(proxy, std::make_shared<MXKQuitMentorixdRequest>());
    ASSERT_EQ(daemon.waitForExitStatus(), 0) << daemon.log();
  }
  auto bytes = PFFileManager::defaultManager().contentsAtPath(file);
  ASSERT_TRUE(bytes && bytes->size() > 2);
  const PFData half(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(bytes->size() / 2));
  ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(half, file, 0600));

  DaemonProcess daemon(home_.path(), "second");
  ASSERT_TRUE(daemon.waitUntilListening()) << daemon.log();
  auto proxy = connectedProxy();
  EXPECT_EQ(courseNames(proxy), std::vector<std::string>{});
  create(proxy, "Chemistry");
  EXPECT_EQ(courseNames(proxy), std::vector<std::string>{"Chemistry"});

  std::vector<std::string> kept;
  const auto names = PFFileManager::defaultManager().contentsOfDirectoryAtPath(folder);
  ASSERT_TRUE(names);
  for (const auto& name : *names)
    if (name.rfind("MXKAdHocCourseCatalogKey.unreadable-", 0) == 0) kept.push_back(name);
  ASSERT_EQ(kept.size(), 1u) << daemon.log();
  const std::string keptPath = PFPathByAppendingComponent(folder, kept[0]);
  EXPECT_EQ(PFFileManager::defaultManager().contentsAtPath(keptPath), half);
  EXPECT_NE(daemon.log().find(keptPath), std::string::npos) << daemon.log();

  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}
