// The real lessonary program against the real mentorixd-varnix on a
// temporary home: courses end to end, the usage of a wrong command line,
// the interrupt of a long-running command and a missing daemon.
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFJSON.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/testing/PFTestProcess.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {
// One process with its standard output and error in files of the home.
class Process : public PFTestProcess {
 public:
  Process(const std::string& home, std::vector<std::string> argv)
      : PFTestProcess(nextOutputStem(home), std::move(argv)) {}

 private:
  static std::string nextOutputStem(const std::string& home) {
    static int counter = 0;
    return PFPathByAppendingComponent(home, "process-" + std::to_string(++counter));
  }
};

struct LessonaryToolRun {
  int status;
  std::string out;
  std::string err;
};

class LessonaryEndToEndTest : public ::testing::Test {
 protected:
  LessonaryToolRun lessonary(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), LESSONARY_TOOL_PATH);
    Process tool(home_.path(), arguments);
    const int status = tool.waitForExitStatus();
    return LessonaryToolRun{status, tool.standardOutput(), tool.standardError()};
  }

  std::unique_ptr<Process> startDaemon() {
    auto daemon = std::make_unique<Process>(home_.path(), std::vector<std::string>{MXD_DAEMON_PATH});
    const std::string socket = PFPathByAppendingComponent(PFPathByAppendingComponent(home_.path(), "run"), "mentorixd.sock");
    EXPECT_TRUE(PFRunMainLoopUntil(
        [&] { return PFFileManager::defaultManager().fileExistsAtPath(socket) || daemon->exited(); },
        PFTestProcess::kLaunchTimeout));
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

  // A wrong number of arguments: what was wrong, then the usage, status 2.
  auto usage = lessonary({"mxk", "delete", id, "extra"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.err, "too many arguments\nusage: lessonary mxk deleteCourse <classIdentifier>\n");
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
  // The tool asks for no keep-alive and was the only app: the desktop
  // daemon ends, cleanly, once the assertion is released.
  EXPECT_EQ(daemon->waitForExitStatus(), 0) << daemon->standardError();

  // No daemon: the tool says so.
  auto alone = lessonary({"mxk", "fs"});
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.err.rfind("Error: The teacher daemon is not running. Nothing answers on ", 0), 0u) << alone.err;
  EXPECT_EQ(alone.out, "");
}

// A teacher without a school directory: a fresh home, no roster file, and a
// daemon that runs as it does for a user (not under test, so it looks for the
// roster file instead of the in-memory directory). Every command ends, with
// the status it should.
TEST_F(LessonaryEndToEndTest, EveryAdHocCommandEndsOnAFreshHome) {
  auto daemon = std::make_unique<PFTestProcess>(PFPathByAppendingComponent(home_.path(), "adhoc-daemon"),
                                                std::vector<std::string>{MXD_DAEMON_PATH},
                                                PFTestProcess::Options{{"LESSONARY_BEING_TESTED=0"}});
  const std::string socket = PFPathByAppendingComponent(PFPathByAppendingComponent(home_.path(), "run"), "mentorixd.sock");
  ASSERT_TRUE(PFRunMainLoopUntil(
      [&] { return PFFileManager::defaultManager().fileExistsAtPath(socket) || daemon->exited(); },
      PFTestProcess::kLaunchTimeout));
  ASSERT_FALSE(daemon->exited()) << daemon->standardError();

  auto created = lessonary({"mxk", "c", "create", "-n", "Art"});
  ASSERT_EQ(created.status, 0) << created.err;
  const std::string id = firstLine(created.out);

  struct Case {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {{"mxk", "ahi", "fetch"}, 0},
      {{"mxk", "ahi", "set", "-n", "Grace"}, 0},
      {{"mxk", "students", id}, 0},
      {{"mxk", "vsm", "fl"}, 1},
      {{"mxk", "c", "create", "-n", ""}, 2},
      {{"mxk", "update", id, "-n", "Art", "-l", "north"}, 2},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& argument : c.arguments) line += argument + " ";
    SCOPED_TRACE(line);
    auto run = lessonary(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
  }
  daemon->signal(SIGTERM);
  EXPECT_EQ(daemon->waitForExitStatus(), 0) << daemon->standardError();
}
