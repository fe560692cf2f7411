// The tool as someone meets it on a fresh home: each command line of the
// table run without a daemon and again with the real one, with the status and
// the first lines of its output in both. Arguments that do not fit, unknown
// words and options, values outside their choices, help and the version are
// told the same way whether or not a daemon runs; only what reaches the
// daemon differs. Every run is bounded; nothing sleeps.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/testing/PFTestProcess.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {
using Strings = std::vector<std::string>;

// A run ends in a few seconds; the bound is for sanitizer builds on a busy machine.
constexpr double kFirstUseRunBound = 60.0;

struct FirstUseRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string firstUseLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string joinedWords(const Strings& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// What a run must show: its status, the first line of standard error and
// the start of the first line of standard output.
struct FirstUseOutcome {
  int status;
  std::string err;
  std::string out;
};

struct FirstUseCase {
  Strings arguments;
  FirstUseOutcome alone;                       // no daemon
  std::optional<FirstUseOutcome> withDaemon;   // nothing: as alone
};

class LessonaryFirstUseTest : public ::testing::Test {
 protected:
  FirstUseRun run(Strings argv) {
    PFTestProcess process(PFPathByAppendingComponent(home_.path(), "run-" + std::to_string(++runs_)), argv);
    if (!PFRunMainLoopUntil([&] { return process.exited(); }, kFirstUseRunBound)) {
      ADD_FAILURE() << joinedWords(argv) << " did not end within " << kFirstUseRunBound << " s";
      return FirstUseRun{};
    }
    return FirstUseRun{process.waitForExitStatus(), process.standardOutput(), process.standardError()};
  }

  FirstUseRun lessonary(Strings arguments) {
    arguments.insert(arguments.begin(), LESSONARY_TOOL_PATH);
    return run(std::move(arguments));
  }

  std::string socket() const {
    return PFPathByAppendingComponent(PFPathByAppendingComponent(home_.path(), "run"), "mentorixd.sock");
  }

  void startDaemon() {
    daemon_ = std::make_unique<PFTestProcess>(PFPathByAppendingComponent(home_.path(), "daemon"),
                                              Strings{MXD_DAEMON_PATH});
    ASSERT_TRUE(PFRunMainLoopUntil(
        [&] { return PFFileManager::defaultManager().fileExistsAtPath(socket()) || daemon_->exited(); },
        PFTestProcess::kLaunchTimeout));
    ASSERT_FALSE(daemon_->exited()) << daemon_->standardError();
  }

  void expectOutcome(const Strings& arguments, const FirstUseOutcome& expected, const char* when) {
    auto ran = lessonary(arguments);
    EXPECT_EQ(ran.status, expected.status) << when << ": " << joinedWords(arguments) << "\n" << ran.err;
    EXPECT_EQ(firstUseLine(ran.err), expected.err) << when << ": " << joinedWords(arguments);
    EXPECT_EQ(firstUseLine(ran.out).substr(0, expected.out.size()), expected.out) << when << ": " << joinedWords(arguments);
  }

  PFTestHome home_;
  std::unique_ptr<PFTestProcess> daemon_;

 private:
  int runs_ = 0;
};
}  // namespace

TEST_F(LessonaryFirstUseTest, EveryLineIsToldTheSameWithAndWithoutADaemon) {
  const std::string notRunning = "Error: The teacher daemon is not running. Nothing answers on " + socket() +
                                 " ($LESSONARY_HOME is " + home_.path() +
                                 "); start the daemon with \"mentorixd-varnix\".";
  const std::string colours = "orange, red, pink, purple, blue, aqua, green, gray";
  const std::string deviceCommands = "lock, logOut, openApp, openURL, screenshot, setVolume, unlock";
  const std::string someClass = "6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8:1";
  const FirstUseCase cases[] = {
      // Arguments are checked before connecting.
      {{"mxk", "c", "create"}, {1, "missing -n NAME", ""}, std::nullopt},
      {{"mxk", "start", "not-an-id"}, {1, "'not-an-id' is not a class identifier", ""}, std::nullopt},
      {{"mxk", "ahi", "set"}, {1, "missing -n NAME", ""}, std::nullopt},
      {{"mxk", "vsm", "smd"}, {1, "missing the class identifier", ""}, std::nullopt},
      // Typing slips: the nearest words of that level (or below it), its usage line.
      {{"mxk", "c", "fecth"}, {1, "Unknown area or command \"fecth\". Did you mean \"fetch\"?", ""}, std::nullopt},
      {{"mxk", "strat"}, {1, "Unknown area or command \"strat\". Did you mean \"start\"?", ""}, std::nullopt},
      {{"strat", someClass}, {1, "Unknown area or command \"strat\". Did you mean \"mxk start\"?", ""}, std::nullopt},
      // A word of an area below, exactly: nearer than "fa" of this one.
      {{"mxk", "aa"}, {1, "Unknown area or command \"aa\". Did you mean \"lc aa\"?", ""}, std::nullopt},
      {{"xyzzy"}, {1, "Unknown area or command \"xyzzy\".", ""}, std::nullopt},
      // Values outside their choices, options nobody reads.
      {{"mxk", "c", "create", "-n", "Physics", "-c", "mauve"},
       {1, "'mauve' is not a class colour (one of: " + colours + ")", ""}, std::nullopt},
      {{"mxk", "c", "create", "-x"}, {1, "unknown option '-x'", ""}, std::nullopt},
      {{"mxk", "c", "create", "-n", "Physics", "--colour", "red"}, {1, "unknown option '--colour'", ""}, std::nullopt},
      {{"mxk", "i", "some-device", "frob"},
       {1, "'frob' is not a device command (one of: " + deviceCommands + ")", ""}, std::nullopt},
      {{"mxk", "i", "some-device", "ss", "-x"}, {1, "unknown option '-x'", ""}, std::nullopt},
      // Help and the version never connect.
      {{"mxk", "c", "fetch", "--help"}, {0, "", "usage: lessonary mxk c fetch [courseIdentifier] [-v | -json]"}, std::nullopt},
      {{"mxk", "fs", "-h"}, {0, "", "usage: lessonary mxk fetchState"}, std::nullopt},
      {{"--version"}, {0, "", "lessonary 1.0"}, std::nullopt},
      // What needs the daemon: where the tool looked and how to start it; then the answer.
      {{"mxk", "fs"}, {1, notRunning, ""}, FirstUseOutcome{0, "", "{"}},
      {{"mxk", "c", "create", "-n", "Physics", "-c", "Blue"}, {1, notRunning, ""}, FirstUseOutcome{0, "", ""}},
      // "--json" is "-json": the failure as JSON, then the listing.
      {{"mxk", "c", "fetch", "--json"}, {1, "", "{"}, FirstUseOutcome{0, "", "{"}},
      {{"mxk", "invite"}, {1, notRunning, ""}, std::nullopt},
  };

  for (const auto& c : cases) expectOutcome(c.arguments, c.alone, "without a daemon");

  startDaemon();
  for (const auto& c : cases) {
    // "invite" would broadcast until interrupted: the tests of the class run cover it.
    if (c.arguments == Strings{"mxk", "invite"}) continue;
    expectOutcome(c.arguments, c.withDaemon.value_or(c.alone), "with the daemon");
  }
  // The class "create" made is there, with its colour.
  auto listed = lessonary({"mxk", "c", "fetch", "-v"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("Physics"), std::string::npos) << listed.out;
}

TEST_F(LessonaryFirstUseTest, TheProbesHelpOnlyPrintsItsUsage) {
  // No daemon: a probe that acted would wait for one and fail.
  for (const char* help : {"--help", "-h"}) {
    auto ran = run({MXD_PROBE_PATH, help});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, std::string("usage: ") + MXD_PROBE_PATH + " [--create N] [--fetch N] [--quit]\n");
    EXPECT_EQ(ran.err, "");
  }
  auto unknown = run({MXD_PROBE_PATH, "--frob"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(firstUseLine(unknown.err), std::string(MXD_PROBE_PATH) + ": unknown option '--frob'");
  EXPECT_EQ(unknown.out, "");
}
