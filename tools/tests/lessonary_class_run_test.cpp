// A class run from the command line: the real lessonary program against the
// real mentorixd-varnix on a fresh home, with the devices of the real
// lessonary-students program. Creating, starting, showing and ending a class
// run as they do today; the whole class (a PIN invitation that five devices
// join, the connected devices, the students' event logs) waits for the
// daemon to serve invitations, device lists and event logs. Every command
// must end within its bound.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFJSON.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/testing/PFTestProcess.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "tools/tests/LessonaryDaemonLog.h"
#include "tools/tests/LessonaryEnrolledClass.h"

namespace {

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}
using Strings = std::vector<std::string>;

// Generous: a sanitizer build of the tool can take seconds just to start.
constexpr double kClassRunCommandBound = 60.0;

struct ClassRunTool {
  int status;  // -1: did not end within the bound
  std::string out;
  std::string err;
};

class LessonaryClassRunTest : public ::testing::Test {
 protected:
  void SetUp() override { MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>()); }
  void TearDown() override {
    if (!daemon_ || daemon_->exited()) return;
    daemon_->signal(SIGTERM);
    EXPECT_EQ(daemon_->waitForExitStatus(), 0) << daemon_->standardError();
  }

  // `asUser`: outside the test mode (ad hoc classes made with the tool);
  // otherwise in it, reading the class and keychain the test wrote.
  void startDaemon(bool asUser = true) {
    // Any free class port: the devices find the class through the home's
    // discovery folder.
    Strings environment{"LESSONARY_CLASS_PORT=0", "LESSONARY_LOG_LEVEL=info"};
    if (asUser) environment.insert(environment.begin(), "LESSONARY_BEING_TESTED=0");
    daemon_ = std::make_unique<PFTestProcess>(stem(), Strings{MXD_DAEMON_PATH},
                                              PFTestProcess::Options{environment, false});
    const std::string socket = home_.path() + "/run/mentorixd.sock";
    ASSERT_TRUE(PFRunMainLoopUntil(
        [&] { return PFFileManager::defaultManager().fileExistsAtPath(socket) || daemon_->exited(); },
        PFTestProcess::kLaunchTimeout));
    ASSERT_FALSE(daemon_->exited()) << daemon_->standardError();
  }

  ClassRunTool lessonary(Strings arguments) {
    arguments.insert(arguments.begin(), LESSONARY_TOOL_PATH);
    PFTestProcess tool(stem(), arguments, options());
    if (!PFRunMainLoopUntil([&] { return tool.exited(); }, kClassRunCommandBound)) {
      ADD_FAILURE() << join(arguments) << " did not end within " << kClassRunCommandBound << " s";
      return ClassRunTool{-1, tool.standardOutput(), tool.standardError()};
    }
    return ClassRunTool{tool.waitForExitStatus(), tool.standardOutput(), tool.standardError()};
  }

  std::string succeed(const Strings& arguments) {
    auto run = lessonary(arguments);
    EXPECT_EQ(run.status, 0) << join(arguments) << ": " << run.err;
    EXPECT_EQ(run.err, "") << join(arguments);
    return run.out;
  }

  void failWithError(const Strings& arguments, const std::string& error) {
    auto run = lessonary(arguments);
    EXPECT_EQ(run.status, 1) << join(arguments) << ": " << run.out;
    EXPECT_EQ(run.out, "") << join(arguments);
    EXPECT_EQ(run.err, error + "\n") << join(arguments);
  }

  void failWithUsage(const Strings& arguments, const std::string& reason) {
    auto run = lessonary(arguments);
    EXPECT_EQ(run.status, 2) << join(arguments);
    EXPECT_EQ(run.out, "") << join(arguments);
    EXPECT_EQ(run.err.rfind(reason + "\nusage: lessonary ", 0), 0u) << join(arguments) << ": " << run.err;
  }

  std::string createClass(const std::string& name) {
    auto out = succeed({"mxk", "c", "create", "-n", name});
    auto id = out.substr(0, out.find('\n'));
    EXPECT_TRUE(FWFControlGroupIdentifier::initWithString(id)) << out;
    return id;
  }

  // The class part of the daemon's state dump.
  PFValue classState() {
    auto out = succeed({"mxk", "fs"});
    auto state = PFJSON::parse(out, 0, nullptr);
    EXPECT_TRUE(state && state->isDictionary()) << out;
    return state ? (*state)["LessonaryManagerState"] : PFValue();
  }

  static Strings lines(const std::string& text) {
    Strings result;
    std::size_t start = 0;
    while (start < text.size()) {
      auto end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      result.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return result;
  }

  static std::string join(const Strings& words) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
  }

  std::string stem() { return home_.path() + "/process-" + std::to_string(++processes_); }
  // Outside the test mode, as a user runs them: the daemon reads the home's
  // files and runs in ad hoc mode.
  static PFTestProcess::Options options(Strings extra = {}) {
    extra.insert(extra.begin(), "LESSONARY_BEING_TESTED=0");
    return PFTestProcess::Options{extra, false};
  }

  PFTestHome home_;
  std::unique_ptr<PFTestProcess> daemon_;

 private:
  int processes_ = 0;
};
}  // namespace

// What the daemon serves today: a fresh home without a daemon, then a class
// started, shown and ended; bad arguments on the way.
TEST_F(LessonaryClassRunTest, StartShowAndEndAClassFromTheCommandLine) {
  const std::string someClass = "6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8:1";
  ASSERT_TRUE(FWFControlGroupIdentifier::initWithString(someClass));
  // No daemon yet: every command ends at once with the one error line.
  for (const Strings& line : {Strings{"mxk", "fac"}, Strings{"mxk", "start", someClass}, Strings{"mxk", "end"},
                              Strings{"mxk", "devices"}, Strings{"mxk", "invite"}, Strings{"mxk", "felsi"}})
    failWithError(line, "Error: The teacher daemon is not running. Nothing answers on " + home_.path() +
                            "/run/mentorixd.sock ($LESSONARY_HOME is " + home_.path() +
                            "); start the daemon with \"mentorixd-varnix\".");

  startDaemon();
  EXPECT_EQ(succeed({"mxk", "fac"}), "No class is running.\n");
  const auto id = createClass("Physics");

  failWithUsage({"mxk", "start"}, "missing the class identifier");
  failWithUsage({"mxk", "start", "Physics"}, "'Physics' is not a class identifier");
  failWithUsage({"mxk", "invite", "1234", "5678"}, "too many arguments");
  failWithUsage({"mxk", "ci", "Physics"}, "Failed to parse group identifier");
  failWithUsage({"mxk", "fsel", id, "student"}, "'student' is not a student device identifier");
  auto unknownClass = lessonary({"mxk", "start", someClass});
  EXPECT_EQ(unknownClass.status, 1);
  EXPECT_EQ(unknownClass.err.rfind("Error: ", 0), 0u) << unknownClass.err;
  // A real failure still logs at error level.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !lessonary_errorLogLines(daemon_->standardError()).empty(); },
                                 kClassRunCommandBound))
      << daemon_->standardError();
  EXPECT_EQ(succeed({"mxk", "fac"}), "No class is running.\n") << "a refused start started something";

  EXPECT_EQ(succeed({"mxk", "start", id}), "");
  EXPECT_EQ(succeed({"mxk", "fetchActiveCourse"}), id + "\n");
  auto running = classState();
  EXPECT_TRUE(running["ActiveSessionIdentifier"].isString()) << running.description();

  EXPECT_EQ(succeed({"mxk", "end"}), "");
  EXPECT_EQ(succeed({"mxk", "fac"}), "No class is running.\n");
  EXPECT_FALSE(classState()["ActiveSessionIdentifier"].isString());
}

// The whole class: create it, start it, broadcast an invitation under a
// PIN the tool makes, five simulated devices join with that PIN, the
// connected devices are the five, the event-log commands show what the
// devices did, the class ends.
TEST_F(LessonaryClassRunTest, AClassOfFiveDevicesJoiningWithTheBroadcastPin) {
  startDaemon();
  const auto id = createClass("Physics");
  EXPECT_EQ(succeed({"mxk", "start", id}), "");

  // The broadcast runs until it is interrupted; its first line is the PIN.
  PFTestProcess broadcast(stem(), {LESSONARY_TOOL_PATH, "mxk", "invite"}, options());
  std::string pin;
  ASSERT_TRUE(PFRunMainLoopUntil(
      [&] {
        const auto out = broadcast.standardOutput();
        const auto line = out.find('\n');
        if (line != std::string::npos && out.rfind("Pin: ", 0) == 0) pin = out.substr(5, line - 5);
        return !pin.empty() || broadcast.exited();
      },
      kClassRunCommandBound))
      << broadcast.standardError();
  ASSERT_FALSE(broadcast.exited()) << broadcast.standardError();
  ASSERT_EQ(pin.size(), 4u) << pin;
  EXPECT_TRUE(std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; })) << pin;

  // Each student brings the next app to the front every two seconds, as in
  // scripts/run: a device whose user never changes apps logs no app usage,
  // and its activity shows no app timeline.
  PFTestProcess crowd(stem(),
                      {LESSONARY_STUDENTS_PATH, "--count", "5", "--home",
                       PFPathByAppendingComponent(home_.path(), "Students"), "--pin", pin, "--faults",
                       "switch-apps=2"},
                      options());
  Strings devices;
  ASSERT_TRUE(PFRunMainLoopUntil(
      [&] {
        devices = lines(lessonary({"mxk", "connectedDevices"}).out);
        return devices.size() == 5 || crowd.exited();
      },
      4 * kClassRunCommandBound))
      << crowd.standardOutput() << crowd.standardError() << daemon_->standardError();
  ASSERT_FALSE(crowd.exited()) << crowd.standardError();
  std::sort(devices.begin(), devices.end());
  EXPECT_EQ(std::unique(devices.begin(), devices.end()), devices.end()) << "a device listed twice";

  // The five joined as students of the class: each online with its device.
  auto table = lines(succeed({"mxk", "students", id}));
  ASSERT_EQ(table.size(), 7u) << join(table);
  Strings pairs;
  for (std::size_t row = 2; row < table.size(); ++row) {
    EXPECT_NE(table[row].find("YES"), std::string::npos) << table[row];
    pairs.push_back(table[row].substr(0, table[row].find("  ")));
  }
  auto state = classState();
  ASSERT_TRUE(state["DeviceConnectionManagerStates"].arrayValue()) << state.description();
  EXPECT_EQ(state["DeviceConnectionManagerStates"].arrayValue()->size(), 5u);

  // The event logs of the devices: the store, the session's activity (five
  // attended), one student's log with its connection.
  EXPECT_NE(succeed({"mxk", "felsi"}), "");
  ASSERT_TRUE(PFRunMainLoopUntil(
      [&] {
        return succeed({"mxk", "fcsa", id}).find("Attended Member Count: 5") != std::string::npos;
      },
      4 * kClassRunCommandBound));
  // The student's log arrives with the daemon's next fetch from the device.
  Strings log;
  ASSERT_TRUE(PFRunMainLoopUntil(
      [&] {
        log = lines(succeed({"mxk", "fsel", id, pairs.front()}));
        return log.size() >= 4;
      },
      4 * kClassRunCommandBound))
      << join(log);
  EXPECT_EQ(log[0].rfind("Start Date: ", 0), 0u);
  EXPECT_EQ(log[1].rfind("End Date: ", 0), 0u);
  // Each student under their name with the apps they used, once every
  // device's app usage has come with the daemon's fetches of its log; the
  // identifiers (the devices', the apps' bundles) only with -v.
  std::string detailed;
  ASSERT_TRUE(PFRunMainLoopUntil(
      [&] {
        detailed = succeed({"mxk", "fcsa", id, "-v"});
        return occurrences(detailed, "App timeline\n") == devices.size();
      },
      4 * kClassRunCommandBound))
      << detailed;
  for (const auto& device : devices) EXPECT_NE(detailed.find(", device " + device + ")\n"), std::string::npos) << detailed;
  EXPECT_EQ(occurrences(detailed, "Bundle ID"), devices.size()) << detailed;
  auto activity = succeed({"mxk", "fcsa", id});
  EXPECT_EQ(activity.find("Event data for {"), std::string::npos) << activity;
  EXPECT_EQ(occurrences(activity, "App timeline\n"), devices.size()) << activity;
  EXPECT_EQ(activity.find("Bundle ID"), std::string::npos) << activity;
  for (const auto& device : devices) EXPECT_EQ(activity.find(device), std::string::npos) << activity;

  // Every device locked and unlocked, as the walk-through does.
  std::string list;
  for (const auto& device : devices) list += device + "\n";
  for (const char* command : {"lock", "unlock"}) {
    PFTestProcess instruct(stem(), {LESSONARY_TOOL_PATH, "mxk", "instruct", "-", command},
                           PFTestProcess::Options{{"LESSONARY_BEING_TESTED=0"}, false, list});
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return instruct.exited(); }, kClassRunCommandBound));
    EXPECT_EQ(instruct.waitForExitStatus(), 0) << instruct.standardError();
    EXPECT_NE(instruct.standardOutput().find("5 devices: 5 succeeded, 0 failed\n"), std::string::npos)
        << instruct.standardOutput();
  }

  // Interrupted, the broadcast ends quietly; ending the class drops the devices.
  broadcast.signal(SIGINT);
  EXPECT_EQ(broadcast.waitForExitStatus(), 0) << broadcast.standardError();
  EXPECT_EQ(broadcast.standardOutput(), "Pin: " + pin + "\n");
  EXPECT_EQ(succeed({"mxk", "end"}), "");
  EXPECT_EQ(succeed({"mxk", "fac"}), "No class is running.\n");
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return lines(lessonary({"mxk", "devices"}).out).empty(); }, kClassRunCommandBound));
  // With none, the listing says so where it does not mix with a list.
  auto none = lessonary({"mxk", "devices"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.err, "No devices are connected.\n");

  crowd.signal(SIGINT);
  EXPECT_EQ(crowd.waitForExitStatus(), 0) << crowd.standardError();
  // A healthy class leaves no line at error level in the daemon's log:
  // tool commands that end, observations they end with them and the
  // missing Nimbra drive are normal events.
  daemon_->signal(SIGTERM);
  EXPECT_EQ(daemon_->waitForExitStatus(), 0);
  EXPECT_EQ(lessonary_errorLogLines(daemon_->standardError()), Strings{}) << daemon_->standardError();
}

// A class whose two students' devices are enrolled already, started and
// ended with the tool: the devices of lessonary-students join it, as the
// state dump shows, and leave when it ends.
TEST_F(LessonaryClassRunTest, StartedFromTheToolTheEnrolledDevicesJoinAndEndDropsThem) {
  const auto students = PFPathByAppendingComponent(home_.path(), "Students");
  const auto course = lessonary_prepareEnrolledClass("Physics", students, 2);
  ASSERT_FALSE(HasFailure());
  startDaemon(false);
  const auto id = course->stringValue();
  EXPECT_EQ(succeed({"mxk", "start", id}), "");
  EXPECT_EQ(succeed({"mxk", "fac"}), id + "\n");

  PFTestProcess crowd(stem(), {LESSONARY_STUDENTS_PATH, "--count", "2", "--home", students});
  auto accepted = [&](Strings* devices) {
    std::size_t count = 0;
    auto state = classState();
    if (const auto* connections = state["DeviceConnectionManagerStates"].arrayValue())
      for (const auto& connection : *connections)
        if (connection["ConnectionState"] == PFValue("Accepted")) {
          ++count;
          if (devices && connection["DeviceIdentifier"].isString())
            devices->push_back(*connection["DeviceIdentifier"].stringValue());
        }
    return count;
  };
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return accepted(nullptr) == 2 || crowd.exited(); }, 4 * kClassRunCommandBound))
      << daemon_->standardError() << crowd.standardOutput() << crowd.standardError();
  ASSERT_FALSE(crowd.exited()) << crowd.standardError();
  EXPECT_EQ(classState()["EnrolledDeviceCount"], PFValue(std::int64_t(2)));

  // The connected devices are the two the state shows.
  Strings expected;
  accepted(&expected);
  auto devices = lines(succeed({"mxk", "connectedDevices"}));
  std::sort(devices.begin(), devices.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(devices, expected);

  // The active class's pairs: both students online with their devices.
  auto rows = lines(succeed({"mxk", "students", id}));
  ASSERT_EQ(rows.size(), 4u) << join(rows);
  EXPECT_NE(rows[2].find("YES"), std::string::npos) << join(rows);
  EXPECT_NE(rows[3].find("YES"), std::string::npos) << join(rows);

  EXPECT_EQ(succeed({"mxk", "end"}), "");
  EXPECT_EQ(succeed({"mxk", "fac"}), "No class is running.\n");
  ASSERT_TRUE(PFRunMainLoopUntil(
      [&] {
        auto state = classState();
        const auto* connections = state["DeviceConnectionManagerStates"].arrayValue();
        return !connections || connections->empty();
      },
      kClassRunCommandBound))
      << daemon_->standardError();

  crowd.signal(SIGINT);
  EXPECT_EQ(crowd.waitForExitStatus(), 0) << crowd.standardError();
}
