// The progress-context commands and the bloated-student test aid of the
// real lessonary program against the real mentorixd-varnix on a fresh home,
// both outside the test mode. A context provider service is published from
// the test process in the same home, as an app would publish it, so that
// the daemon finds it, asks it for its contexts and watches its data store
// change. The agenda, resource-hosting and share-target commands have their
// end-to-end run written below, disabled until the daemon serves those
// requests.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFJSON.h"
#include "platform/foundation/testing/PFTestProcess.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/gradekit/GKTContextProviderHost.h"
#include "platform/gradekit/testing/GKTFakeContextProvider.h"

namespace {
using Strings = std::vector<std::string>;

// Generous: a sanitizer build of the tool can take seconds just to start.
constexpr double kContentCommandBound = 60.0;

struct ContentToolRun {
  int status;  // -1: did not end within the bound
  std::string out;
  std::string err;
};

class LessonaryContentCommandsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (provider_) provider_->invalidate();
    if (!daemon_) return;
    daemon_->signal(SIGTERM);
    EXPECT_EQ(daemon_->waitForExitStatus(), 0) << daemon_->standardError();
  }

  void startDaemon() {
    daemon_ = std::make_unique<PFTestProcess>(stem(), Strings{MXD_DAEMON_PATH}, options());
    const std::string socket = home_.path() + "/run/mentorixd.sock";
    ASSERT_TRUE(PFRunMainLoopUntil(
        [&] { return PFFileManager::defaultManager().fileExistsAtPath(socket) || daemon_->exited(); },
        PFTestProcess::kLaunchTimeout));
    ASSERT_FALSE(daemon_->exited()) << daemon_->standardError();
  }

  // A provider of "com.example.reader" in this home, answering from this
  // process's main loop (which runs while the test waits for the programs).
  void publishProvider() {
    fake_ = std::make_shared<GKTFakeContextProvider>();
    setChapters({"Chapter 1", "Chapter 2"});
    PFErrorRef error;
    provider_ = GKTContextProviderHost::hostWithDescription(
        GKTFakeContextProvider::description("reader", "com.example.reader"), fake_, &error);
    ASSERT_NE(provider_, nullptr) << PFVerboseDescription(error);
  }

  void setChapters(const Strings& titles) {
    fake_->tree = {GKTFakeContextProvider::context({}, "Reader", 0)};
    for (std::size_t index = 0; index < titles.size(); ++index)
      fake_->tree.push_back(GKTFakeContextProvider::context({"ch" + std::to_string(index + 1)}, titles[index],
                                                            static_cast<std::int64_t>(index)));
  }

  std::unique_ptr<PFTestProcess> start(Strings arguments) {
    arguments.insert(arguments.begin(), LESSONARY_TOOL_PATH);
    return std::make_unique<PFTestProcess>(stem(), arguments, options());
  }

  ContentToolRun lessonary(const Strings& arguments) {
    auto tool = start(arguments);
    if (!PFRunMainLoopUntil([&] { return tool->exited(); }, kContentCommandBound)) {
      ADD_FAILURE() << join(arguments) << " did not end within " << kContentCommandBound << " s";
      return ContentToolRun{-1, tool->standardOutput(), tool->standardError()};
    }
    return ContentToolRun{tool->waitForExitStatus(), tool->standardOutput(), tool->standardError()};
  }

  std::string succeed(const Strings& arguments) {
    auto run = lessonary(arguments);
    EXPECT_EQ(run.status, 0) << join(arguments) << ": " << run.err;
    EXPECT_EQ(run.err, "") << join(arguments);
    return run.out;
  }

  // Arguments that do not fit: the message, then the usage.
  void failWithMessage(const Strings& arguments, const std::string& message) {
    auto run = lessonary(arguments);
    EXPECT_EQ(run.status, 2) << join(arguments);
    EXPECT_EQ(run.out, "") << join(arguments);
    EXPECT_EQ(run.err.rfind(message + "\nusage: lessonary ", 0), 0u) << join(arguments) << ": " << run.err;
  }

  void failWithError(const Strings& arguments) {
    auto run = lessonary(arguments);
    EXPECT_EQ(run.status, 1) << join(arguments) << ": " << run.out;
    EXPECT_EQ(run.err.rfind("Error: ", 0), 0u) << join(arguments) << ": " << run.err;
  }

  // A streaming command ends quietly with 0 when interrupted.
  void interrupt(PFTestProcess& tool) {
    tool.signal(SIGINT);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return tool.exited(); }, kContentCommandBound));
    EXPECT_EQ(tool.waitForExitStatus(), 0) << tool.standardError();
  }

  static bool waitForOutput(PFTestProcess& tool, const std::string& text) {
    return PFRunMainLoopUntil(
        [&] { return tool.standardOutput().find(text) != std::string::npos || tool.exited(); }, kContentCommandBound) &&
           tool.standardOutput().find(text) != std::string::npos;
  }

  static std::string join(const Strings& words) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
  }

  // The value after "<key>:" on its line of a key/value table.
  static std::string tableValue(const std::string& table, const std::string& key) {
    const auto at = table.find(key + ":");
    if (at == std::string::npos) return {};
    auto start = table.find_first_not_of(' ', at + key.size() + 1);
    const auto end = table.find('\n', at);
    if (start == std::string::npos || (end != std::string::npos && start > end)) return {};
    return table.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }

  PFTestHome home_;
  std::shared_ptr<GKTFakeContextProvider> fake_;

 private:
  std::string stem() { return home_.path() + "/process-" + std::to_string(++processes_); }
  static PFTestProcess::Options options() { return PFTestProcess::Options{{"LESSONARY_BEING_TESTED=0"}, false}; }

  std::unique_ptr<PFTestProcess> daemon_;
  std::shared_ptr<GKTContextProviderHost> provider_;
  int processes_ = 0;
};
}  // namespace

TEST_F(LessonaryContentCommandsTest, ProgressContextCommandsDriveTheDaemonAndItsProviders) {
  startDaemon();

  // The syncing setting, kept by the daemon.
  EXPECT_EQ(succeed({"mxk", "gk", "fcss"}), "{\"SyncingEnabled\":false}\n");
  EXPECT_EQ(succeed({"mxk", "gk", "scss", "Enabled"}), "");
  EXPECT_EQ(succeed({"mxk", "gk", "fetchContextSyncingState"}), "{\"SyncingEnabled\":true}\n");
  failWithMessage({"mxk", "gk", "scss", "on"}, "Must provide the requested syncing state (enabled | disabled)");
  EXPECT_EQ(succeed({"mxk", "gk", "fcss"}), "{\"SyncingEnabled\":true}\n");

  // Nothing published yet: an empty tree, and asking an unknown app fails.
  EXPECT_EQ(succeed({"mxk", "gk", "fdlt"}), "");
  failWithError({"mxk", "gk", "ud", "com.example.reader"});

  publishProvider();
  auto watching = start({"mxk", "gk", "ps", "-w"});
  EXPECT_TRUE(waitForOutput(*watching, "reader.provider")) << watching->standardOutput() << watching->standardError();
  EXPECT_NE(succeed({"mxk", "gk", "providers"}).find("reader.provider"), std::string::npos);
  interrupt(*watching);

  // The observer sees the store change each time the provider's answer
  // replaces the app's contexts. It may start observing after the first
  // update, so updates go on (each with other titles) until it has printed.
  auto observer = start({"mxk", "gk", "ob", "GKTContext"});
  bool printed = false;
  for (int round = 0; round < 20 && !printed && !observer->exited(); ++round) {
    setChapters({"Chapter 1", "Chapter 2 (round " + std::to_string(round) + ")"});
    EXPECT_EQ(succeed({"mxk", "gk", "ud", "com.example.reader"}), "");
    printed = PFRunMainLoopUntil(
        [&] { return observer->standardOutput().find("A GKTContext updated.\n") != std::string::npos; }, 2.0);
  }
  EXPECT_TRUE(printed) << observer->standardOutput() << observer->standardError();
  interrupt(*observer);
  failWithMessage({"mxk", "gk", "ob"}, "missing the entity to observe");

  // The tree the provider answered, as titles, identifiers, a depth and JSON.
  setChapters({"Chapter 1", "Chapter 2"});
  EXPECT_EQ(succeed({"mxk", "gk", "update", "com.example.reader", "ch1"}), "");
  EXPECT_EQ(succeed({"mxk", "gk", "ud"}), "");
  EXPECT_EQ(succeed({"mxk", "gk", "fdlt"}), "Reader\n+-- Chapter 1\n+-- Chapter 2\n");
  EXPECT_EQ(succeed({"mxk", "gk", "fdlt", "-i"}), "main\n+-- ch1\n+-- ch2\n");
  EXPECT_EQ(succeed({"mxk", "gk", "fdlt", "1"}), "Reader\n");
  auto json = PFJSON::parse(succeed({"mxk", "gk", "fdlt", "-json"}), 0, nullptr);
  EXPECT_EQ(json, PFValue::array({PFValue::dictionary({{"Reader", PFValue::array({"Chapter 1", "Chapter 2"})}})}));
  failWithMessage({"mxk", "gk", "fdlt", "0"}, "The max tree depth must be a positive integer");
  failWithError({"mxk", "gk", "ud", "com.example.nobody"});
}

TEST_F(LessonaryContentCommandsTest, BloatedStudentJoinsTheClassWithItsCertificates) {
  startDaemon();
  auto created = succeed({"mxk", "c", "create", "-n", "Lab"});
  const auto id = created.substr(0, created.find('\n'));
  ASSERT_TRUE(FWFControlGroupIdentifier::initWithString(id)) << created;

  auto out = succeed({"id", "ibs", id, "3", "active"});
  const auto student = tableValue(out, "Student Identifier");
  ASSERT_FALSE(student.empty()) << out;
  EXPECT_EQ(tableValue(out, "Given Name"), "Bloated: " + student) << out;
  EXPECT_EQ(tableValue(out, "Active Certificate Common Name").rfind("member: member: member: " + student + " ", 0), 0u)
      << out;
  EXPECT_EQ(tableValue(out, "Staged Certificate Common Name").rfind("member: " + student + " ", 0), 0u) << out;

  // Both bloated, the word in capitals; the two students stand at the end
  // of the class's list, in order.
  auto both = succeed({"Identity", "injectBloatedStudent", id, "2", "BOTH"});
  const auto second = tableValue(both, "Student Identifier");
  EXPECT_EQ(tableValue(both, "Staged Certificate Common Name").rfind("member: member: " + second + " ", 0), 0u) << both;
  auto course = PFJSON::parse(succeed({"mxk", "c", "fetch", id}), 0, nullptr);
  ASSERT_TRUE(course) << "no class";
  EXPECT_EQ((*course)["StudentIdentifiers"], PFValue::array({student, second}));

  // (A zero count and a class the catalog does not hold are refused in
  // lessonary_commands_test.) Too few words send nothing, and a count the
  // daemon will not make is its refusal.
  failWithMessage({"id", "ibs", id, "2"}, "Must provide all arguments to inject a bloated student");
  failWithError({"id", "ibs", id, "70000", "both"});
  EXPECT_EQ(PFJSON::parse(succeed({"mxk", "c", "fetch", id}), 0, nullptr).value_or(PFValue())["StudentIdentifiers"],
            PFValue::array({student, second}));
}

// Enabled once the daemon serves the agenda library, resource hosting and
// share targets; until then each of these requests is answered "not
// implemented".
TEST_F(LessonaryContentCommandsTest, AgendaHostingAndShareTargetCommandsDriveTheDaemon) {
  startDaemon();
  auto none = lessonary({"mxk", "agd", "ls"});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "No agendas.\n");
  const auto agenda = succeed({"mxk", "agd", "create", "Week 1"});
  const auto identifier = agenda.substr(0, agenda.find('\n'));
  ASSERT_FALSE(identifier.empty());
  EXPECT_NE(succeed({"mxk", "agd", "ls"}).find(identifier + " (Week 1): \""), std::string::npos);
  auto listed = PFJSON::parse(succeed({"mxk", "agd", "ls", "-json"}), 0, nullptr);
  ASSERT_TRUE(listed && listed->arrayValue() && listed->arrayValue()->size() == 1u);
  auto fetched = PFJSON::parse(succeed({"mxk", "agd", "fetch"}), 0, nullptr);
  ASSERT_TRUE(fetched && fetched->isDictionary());
  auto copies = PFJSON::parse(succeed({"mxk", "agd", "dup", identifier}), 0, nullptr);
  ASSERT_TRUE(copies && copies->contains(identifier));
  EXPECT_EQ(succeed({"mxk", "agd", "rn", identifier, "Week 1 revised"}), "");
  EXPECT_EQ(succeed({"mxk", "agd", "dl", identifier}), "");

  // Files are hosted only within a running class.
  auto created = succeed({"mxk", "c", "create", "-n", "Lab"});
  const auto id = created.substr(0, created.find('\n'));
  EXPECT_EQ(succeed({"mxk", "start", id}), "");
  const auto file = home_.path() + "/worksheet.txt";
  std::ofstream(file) << "worksheet";
  auto hosting = start({"mxk", "hr", "-m", "1", file});
  EXPECT_TRUE(waitForOutput(*hosting, "Available at:")) << hosting->standardError();
  interrupt(*hosting);

  auto targets = start({"mxk", "bst"});
  EXPECT_TRUE(waitForOutput(*targets, "Targets did change: ")) << targets->standardError();
  interrupt(*targets);
  EXPECT_EQ(succeed({"mxk", "end"}), "");
}
