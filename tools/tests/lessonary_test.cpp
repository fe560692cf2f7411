// The real lessonary program against the real mentorixd-varnix on a
// temporary home: courses end to end, the usage of a wrong command line,
// the interrupt of a long-running command and a missing daemon.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFJSON.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/testing/PFTestSupport.h"

extern char** environ;

namespace {
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One process with its standard output and error in files of the home.
class Process {
 public:
  Process(const std::string& home, std::vector<std::string> argv) {
    static int counter = 0;
    const std::string stem = PFPathByAppendingComponent(home, "process-" + std::to_string(++counter));
    outPath_ = stem + ".out";
    errPath_ = stem + ".err";
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int started = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(started, 0) << argv[0];
    if (started != 0) pid_ = -1;
  }
  ~Process() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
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
  void signal(int number) const { ::kill(pid_, number); }
  std::string standardOutput() const { return readFile(outPath_); }
  std::string standardError() const { return readFile(errPath_); }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string outPath_;
  std::string errPath_;
};

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

class LessonaryEndToEndTest : public ::testing::Test {
 protected:
  ToolRun lessonary(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), LESSONARY_TOOL_PATH);
    Process tool(home_.path(), arguments);
    const int status = tool.waitForExitStatus();
    return ToolRun{status, tool.standardOutput(), tool.standardError()};
  }

  std::unique_ptr<Process> startDaemon() {
    auto daemon = std::make_unique<Process>(home_.path(), std::vector<std::string>{MXD_DAEMON_PATH});
    const std::string socket = PFPathByAppendingComponent(PFPathByAppendingComponent(home_.path(), "run"), "mentorixd.sock");
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return PFFileManager::defaultManager().fileExistsAtPath(socket) || daemon->exited(); }));
    EXPECT_FALSE(daemon->exited()) << daemon->standardError();
    return daemon;
  }

  static std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

  PFTestHome home_;
};
}  // namespace

TEST_F(LessonaryEndToEndTest, DrivesTheDaemonsCourses) {
  auto daemon = startDaemon();

  auto created = lessonary({"mxk", "c", "create", "-n", "Chemistry", "-s", "Lab"});
  ASSERT_EQ(created.status, 0) << created.err;
  const std::string id = firstLine(created.out);
  EXPECT_EQ(created.out, id + "\n");

  auto listed = lessonary({"mxk", "c", "fetch", "-json"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  auto parsed = PFJSON::parse(listed.out, 0, nullptr);
  ASSERT_TRUE(parsed) << listed.out;
  EXPECT_EQ((*parsed)["Courses"],
            PFValue::array({PFValue::dictionary({{"Identifier", id}, {"Name", "Chemistry"}, {"StudentIdentifiers", PFValue::array({})}})}));

  auto updated = lessonary({"mxk", "update", id, "-n", "Organic Chemistry"});
  ASSERT_EQ(updated.status, 0) << updated.err;
  auto one = lessonary({"mxk", "c", "fetch", id});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(PFJSON::parse(one.out, 0, nullptr).value_or(PFValue())["Name"], PFValue("Organic Chemistry")) << one.out;

  auto removed = lessonary({"mxk", "delete", id});
  ASSERT_EQ(removed.status, 0) << removed.err;
  auto gone = lessonary({"mxk", "c", "fetch", id});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err, "Course not found\n");

  // A wrong number of arguments: the usage, status 1.
  auto usage = lessonary({"mxk", "delete", id, "extra"});
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.err, "usage: lessonary mxk deleteCourse <courseIdentifier>\n");
  EXPECT_EQ(usage.out, "");

  // The assertion is held while the tool runs and released, silently, on SIGINT.
  Process assertion(home_.path(), {LESSONARY_TOOL_PATH, "mxk", "lc", "aa"});
  auto assertionCount = [&] {
    auto state = lessonary({"mxk", "fs"});
    auto json = PFJSON::parse(state.out, 0, nullptr);
    return json ? (*json)["LessonaryManagerState"]["ActivityAssertionCount"] : PFValue();
  };
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return assertionCount() == PFValue(1); })) << assertion.standardError();
  assertion.signal(SIGINT);
  EXPECT_EQ(assertion.waitForExitStatus(), 0) << assertion.standardError();
  EXPECT_EQ(assertion.standardOutput(), "");
  EXPECT_EQ(assertion.standardError(), "");
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return assertionCount() == PFValue(0); }));

  daemon->signal(SIGTERM);
  EXPECT_EQ(daemon->waitForExitStatus(), 0) << daemon->standardError();

  // No daemon: the tool says so.
  auto alone = lessonary({"mxk", "fs"});
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.err, "Error: The teacher daemon is not running.\n");
  EXPECT_EQ(alone.out, "");
}
