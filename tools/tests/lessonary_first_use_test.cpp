// The tool as someone meets it on a fresh home: each command line of the
// table run without a daemon and again with the real one, with the status and
// the first lines of its output in both. Arguments that do not fit, unknown
// words and options, values outside their choices, help and the version are
// told the same way whether or not a daemon runs; only what reaches the
// daemon differs. Every program of the package answers --help, --version
// and a wrong option the same way. Every run is bounded; nothing sleeps.
#include <gtest/gtest.h>

#include <fstream>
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
      // Arguments are checked before connecting: a command line that does not fit is 2.
      {{"mxk", "c", "create"}, {2, "missing -n NAME", ""}, std::nullopt},
      {{"mxk", "start", "not-an-id"}, {2, "'not-an-id' is not a class identifier", ""}, std::nullopt},
      {{"mxk", "ahi", "set"}, {2, "missing -n NAME", ""}, std::nullopt},
      {{"mxk", "vsm", "smd"}, {2, "missing the class identifier", ""}, std::nullopt},
      // Typing slips: the nearest words of that level (or below it), its usage line.
      {{"mxk", "c", "fecth"}, {2, "Unknown area or command \"fecth\". Did you mean \"fetch\"?", ""}, std::nullopt},
      {{"mxk", "strat"}, {2, "Unknown area or command \"strat\". Did you mean \"start\"?", ""}, std::nullopt},
      {{"strat", someClass}, {2, "Unknown area or command \"strat\". Did you mean \"mxk start\"?", ""}, std::nullopt},
      // A word of an area below, exactly: nearer than "fa" of this one.
      {{"mxk", "aa"}, {2, "Unknown area or command \"aa\". Did you mean \"lc aa\"?", ""}, std::nullopt},
      {{"xyzzy"}, {2, "Unknown area or command \"xyzzy\".", ""}, std::nullopt},
      // Only plausible slips: one letter is no slip of another, an option no slip of a word.
      {{"mxk", "x"}, {2, "Unknown area or command \"x\".", ""}, std::nullopt},
      {{"-V"}, {2, "Unknown option \"-V\".", ""}, std::nullopt},
      {{"mxk", "--frob"}, {2, "Unknown option \"--frob\".", ""}, std::nullopt},
      // Values outside their choices, options nobody reads.
      {{"mxk", "c", "create", "-n", "Physics", "-c", "mauve"},
       {2, "'mauve' is not a class colour (one of: " + colours + ")", ""}, std::nullopt},
      {{"mxk", "c", "create", "-x"}, {2, "unknown option '-x'", ""}, std::nullopt},
      {{"mxk", "c", "create", "-n", "Physics", "--colour", "red"}, {2, "unknown option '--colour'", ""}, std::nullopt},
      {{"mxk", "i", "some-device", "frob"},
       {2, "'frob' is not a device command (one of: " + deviceCommands + ")", ""}, std::nullopt},
      {{"mxk", "i", "some-device", "ss", "-x"}, {2, "unknown option '-x'", ""}, std::nullopt},
      // "--json" where nothing prints JSON is an unknown option, before connecting, alike everywhere.
      {{"mxk", "start", someClass, "--json"}, {2, "unknown option '--json'", ""}, std::nullopt},
      {{"mxk", "fac", "--json"}, {2, "unknown option '--json'", ""}, std::nullopt},
      {{"mxk", "c", "create", "-n", "Physics", "-json"}, {2, "unknown option '-json'", ""}, std::nullopt},
      // Help and the version never connect; required arguments have no brackets.
      {{"mxk", "c", "fetch", "--help"}, {0, "", "usage: lessonary mxk c fetch [classIdentifier] [-v | --json]"}, std::nullopt},
      {{"mxk", "fs", "-h"}, {0, "", "usage: lessonary mxk fetchState"}, std::nullopt},
      {{"mxk", "c", "create", "--help"}, {0, "", "usage: lessonary mxk c create -n className [-s classSubtitle]"}, std::nullopt},
      {{"mxk", "start", "--help"}, {0, "", "usage: lessonary mxk start <groupIdentifier>"}, std::nullopt},
      {{"mxk", "ahi", "set", "--help"}, {0, "", "usage: lessonary mxk ahi set -n <name>"}, std::nullopt},
      {{"--version"}, {0, "", "lessonary 1.0"}, std::nullopt},
      // What needs the daemon: where the tool looked and how to start it; then the answer.
      {{"mxk", "fs"}, {1, notRunning, ""}, FirstUseOutcome{0, "", "{"}},
      {{"mxk", "c", "create", "-n", "Physics", "-c", "Blue"}, {1, notRunning, ""}, FirstUseOutcome{0, "", ""}},
      // No class runs: said in words, not as an empty value.
      {{"mxk", "fac"}, {1, notRunning, ""}, FirstUseOutcome{0, "", "No class is running."}},
      // "--json" is "-json": the failure as JSON, then the listing.
      {{"mxk", "c", "fetch", "--json"}, {1, "", "{"}, FirstUseOutcome{0, "", "{"}},
      {{"mxk", "ahi", "fetch", "--json"}, {1, "", "{"}, FirstUseOutcome{0, "", "{"}},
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

TEST_F(LessonaryFirstUseTest, EveryProgramAnswersHelpVersionAndUsageErrorsAlike) {
  struct Program {
    const char* path;
    const char* name;
    std::string usage;  // the first line of its usage
  };
  const Program programs[] = {
      {LESSONARY_TOOL_PATH, "lessonary", "usage: lessonary "},
      {MXD_DAEMON_PATH, "mentorixd-varnix", "usage: mentorixd-varnix [--help | --version]"},
      {MXD_PROBE_PATH, "mentorixd-probe", "usage: mentorixd-probe [--create N] [--fetch N] [--quit] [--help] [--version]"},
      {LESSONARY_STUDENTS_PATH, "lessonary-students", "usage: lessonary-students [--address HOST:PORT]"},
      {RELAY_PATH, "lessonary-relay", "usage: lessonary-relay serve --accounts FILE [--listen HOST:PORT]"},
  };
  // No daemon runs: a program that acted instead would fail or wait.
  for (const auto& program : programs) {
    SCOPED_TRACE(program.name);
    for (const char* help : {"--help", "-h"}) {
      auto ran = run({program.path, help});
      EXPECT_EQ(ran.status, 0) << ran.err;
      EXPECT_EQ(firstUseLine(ran.out).substr(0, program.usage.size()), program.usage) << ran.out;
      EXPECT_EQ(ran.err, "");
    }
    auto version = run({program.path, "--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string(program.name) + " 1.0\n");
    auto unknown = run({program.path, "--frob"});
    EXPECT_EQ(unknown.status, 2) << unknown.err;
    EXPECT_NE(unknown.err.find("--frob"), std::string::npos) << unknown.err;
    EXPECT_EQ(unknown.out, "");
  }
  // An option without its value is a usage mistake named as such, never an
  // unknown option.
  for (const std::vector<std::string>& line : {std::vector<std::string>{MXD_PROBE_PATH, "--create"},
                                               {MXD_PROBE_PATH, "--fetch"},
                                               {MXD_PROBE_PATH, "--create", "many"},
                                               {MXD_PROBE_PATH, "--fetch", "", "--quit"}}) {
    auto ran = run(line);
    EXPECT_EQ(ran.status, 2) << line.back();
    EXPECT_EQ(firstUseLine(ran.err), "mentorixd-probe: " + line[1] + " needs a count from 0 to 100000") << ran.err;
    EXPECT_EQ(ran.out, "");
  }
}

TEST_F(LessonaryFirstUseTest, WithoutADaemonTheToolAndTheProbeSayHowToStartOne) {
  // The default home, which the installed user socket serves.
  const std::string user = PFPathByAppendingComponent(home_.path(), "user");
  const std::string socket = PFPathByAppendingComponent(user, ".local/share/lessonary/run/mentorixd.sock");
  const PFTestProcess::Options defaultHome({"LESSONARY_HOME=", "HOME=" + user});
  PFTestProcess tool(PFPathByAppendingComponent(home_.path(), "tool"), {LESSONARY_TOOL_PATH, "mxk", "c", "fetch"},
                     defaultHome);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return tool.exited(); }, kFirstUseRunBound));
  EXPECT_EQ(tool.waitForExitStatus(), 1);
  EXPECT_EQ(firstUseLine(tool.standardError()),
            "Error: The teacher daemon is not running. Nothing answers on " + socket +
                " ($LESSONARY_HOME is not set, so the home is " + user + "/.local/share/lessonary" +
                "); start it with \"systemctl --user start mentorixd-varnix.socket\" (the daemon then starts at the "
                "first connection), or run \"mentorixd-varnix\".");

  // The probe fails with the same words rather than retrying until its bound.
  auto probe = run({MXD_PROBE_PATH});
  EXPECT_EQ(probe.status, 1);
  EXPECT_EQ(firstUseLine(probe.err).rfind("mentorixd-probe: The teacher daemon is not running. Nothing answers on ", 0), 0u)
      << probe.err;
  EXPECT_EQ(probe.out, "");
}

TEST_F(LessonaryFirstUseTest, ADaemonHomeThatCannotBeMadeIsNamed) {
  const std::string file = PFPathByAppendingComponent(home_.path(), "a-file");
  std::ofstream(file) << "not a folder";
  const std::string home = PFPathByAppendingComponent(file, "home");
  PFTestProcess daemon(PFPathByAppendingComponent(home_.path(), "daemon-bad-home"), {MXD_DAEMON_PATH},
                       PFTestProcess::Options({"LESSONARY_HOME=" + home}));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return daemon.exited(); }, kFirstUseRunBound));
  EXPECT_EQ(daemon.waitForExitStatus(), 1);
  EXPECT_EQ(firstUseLine(daemon.standardError()).rfind("mentorixd-varnix: The daemon's home " + home + " cannot be made: ", 0),
            0u)
      << daemon.standardError();
}
