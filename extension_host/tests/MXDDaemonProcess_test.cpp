// The real mentorixd-varnix process on a temporary home, driven through the
// app-side daemon proxy over its admin socket.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "MentorixKit/core/MXK.h"
#include "MentorixKit/core/MXKConcretePrimitives.h"
#include "MentorixKit/daemon/MXKDaemonControlRequests.h"
#include "MentorixKit/daemon/MXKDaemonState.h"
#include "MentorixKit/daemon/MXKMentorixDaemonProxy.h"
#include "extension_host/MXDAdminSocketHost.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/LSKCurrentPlatformMentorixdTransportProvider.h"

extern char** environ;

namespace {
// One run of the daemon program, its output kept in a file. Killed and
// reaped at the end of the test if it is still running.
class DaemonProcess {
 public:
  DaemonProcess(const std::string& home, const std::string& name) : log_(PFPathByAppendingComponent(home, name + ".log")) {
    std::vector<std::string> environment{"LESSONARY_HOME=" + home, "LESSONARY_LOG_LEVEL=info"};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      if (!text.starts_with("LESSONARY_HOME=") && !text.starts_with("LESSONARY_LOG_LEVEL=")) environment.emplace_back(text);
    }
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = MXD_DAEMON_PATH;
    char* argv[] = {program.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int started = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(started, 0) << program;
    if (started != 0) pid_ = -1;
  }
  ~DaemonProcess() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

  pid_t pid() const { return pid_; }
  std::string log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool waitUntilListening() {
    return PFRunMainLoopUntil([&] { return log().find("Listening for admin connections") != std::string::npos || exited(); }) &&
           !exited();
  }
  bool exited() {
    if (!status_ && pid_ > 0) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    }
    return status_.has_value();
  }
  // The exit status, or -1 when it did not exit normally within the bound.
  int waitForExitStatus() {
    if (!PFRunMainLoopUntil([&] { return exited(); })) return -1;
    return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
  }

 private:
  std::string log_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

KXTRemoteTaskOperationRef perform(const std::shared_ptr<MXKMentorixDaemonProxy>& proxy,
                                  std::shared_ptr<KXTTaskRequest> request) {
  auto operation = proxy->operationForRequest(std::move(request));
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  return operation;
}

class MXDDaemonProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>()); }

  // A proxy as the app makes it: transports from the platform's provider,
  // which reads the socket path from LESSONARY_HOME (the test's home).
  std::shared_ptr<MXKMentorixDaemonProxy> connectedProxy() {
    auto proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(
        std::nullopt, false, std::make_shared<LSKCurrentPlatformMentorixdTransportProvider>());
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return proxy->currentStateName() == "Connected"; }));
    return proxy;
  }

  std::shared_ptr<MXKDaemonState> fetchState(const std::shared_ptr<MXKMentorixDaemonProxy>& proxy) {
    auto operation = perform(proxy, std::make_shared<MXKFetchMentorixDaemonStateRequest>());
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
  auto quit = perform(proxy, std::make_shared<MXKQuitMentorixdRequest>());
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
