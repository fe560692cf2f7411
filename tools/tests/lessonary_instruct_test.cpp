// "mxk instruct" from the command line: the real lessonary program against
// the real mentorixd-varnix, whose class of three enrolled devices the real
// lessonary-students program keeps connected. The device list comes from
// standard input; each device's outcome is one line naming the student and
// the device; the lock shows in the daemon's state and in the students'
// table; a picture of a screen lands in a PNG file; what sends nothing says
// why. (The hang notice needs a clock the test drives: MentorixKit/tool's
// instruct tests.)
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFJSON.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/testing/PFTestProcess.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "tools/tests/LessonaryEnrolledClass.h"

namespace lessonary_instruct_test {
using Words = std::vector<std::string>;

constexpr double kInstructCommandBound = 60.0;

struct InstructRun {
  int status;
  std::string out;
  std::string err;
};

Words lessonaryInstructLines(const std::string& text) {
  Words result;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    result.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The line of `text` about `device` ("<student> (<device>): ..."), or "".
std::string lineOfDevice(const std::string& text, const std::string& device) {
  for (const auto& line : lessonaryInstructLines(text))
    if (has(line, " (" + device + "): ")) return line;
  return "";
}

class LessonaryInstructTest : public ::testing::Test {
 protected:
  void SetUp() override { MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>()); }
  void TearDown() override {
    if (crowd_ && !crowd_->exited()) {
      crowd_->signal(SIGINT);
      EXPECT_EQ(crowd_->waitForExitStatus(), 0) << crowd_->standardError();
    }
    if (!daemon_ || daemon_->exited()) return;
    daemon_->signal(SIGTERM);
    EXPECT_EQ(daemon_->waitForExitStatus(), 0) << daemon_->standardError();
  }

  // The daemon of the test's home in the test mode, reading the class and
  // keychain the test wrote; any free class port.
  void startDaemon() {
    daemon_ = std::make_unique<PFTestProcess>(stem(), Words{MXD_DAEMON_PATH},
                                              PFTestProcess::Options{{"LESSONARY_CLASS_PORT=0"}, false});
    const std::string socket = home_.path() + "/run/mentorixd.sock";
    ASSERT_TRUE(PFRunMainLoopUntil(
        [&] { return PFFileManager::defaultManager().fileExistsAtPath(socket) || daemon_->exited(); },
        PFTestProcess::kLaunchTimeout));
    ASSERT_FALSE(daemon_->exited()) << daemon_->standardError();
  }

  InstructRun lessonary(Words arguments, std::optional<std::string> input = std::nullopt) {
    arguments.insert(arguments.begin(), LESSONARY_TOOL_PATH);
    PFTestProcess tool(stem(), arguments, PFTestProcess::Options{{"LESSONARY_BEING_TESTED=0"}, false, input});
    if (!PFRunMainLoopUntil([&] { return tool.exited(); }, kInstructCommandBound)) {
      ADD_FAILURE() << arguments[1] << "... did not end within " << kInstructCommandBound << " s";
      return InstructRun{-1, tool.standardOutput(), tool.standardError()};
    }
    return InstructRun{tool.waitForExitStatus(), tool.standardOutput(), tool.standardError()};
  }

  std::string stem() { return home_.path() + "/process-" + std::to_string(++processes_); }

  PFTestHome home_;
  std::unique_ptr<PFTestProcess> daemon_;
  std::unique_ptr<PFTestProcess> crowd_;

 private:
  int processes_ = 0;
};

TEST_F(LessonaryInstructTest, LocksOpensAPageAndSavesAPictureOnTheDevicesOfAClass) {
  const auto students = PFPathByAppendingComponent(home_.path(), "Students");
  const auto course = lessonary_prepareEnrolledClass("Physics", students, 3);
  ASSERT_FALSE(HasFailure());
  startDaemon();
  ASSERT_FALSE(HasFailure());
  auto started = lessonary({"mxk", "start", course->stringValue()});
  ASSERT_EQ(started.status, 0) << started.err;

  crowd_ = std::make_unique<PFTestProcess>(stem(), Words{LESSONARY_STUDENTS_PATH, "--count", "3", "--home", students});
  Words devices;
  ASSERT_TRUE(PFRunMainLoopUntil(
      [&] {
        devices = lessonaryInstructLines(lessonary({"mxk", "connectedDevices"}).out);
        return devices.size() == 3 || crowd_->exited();
      },
      4 * kInstructCommandBound))
      << daemon_->standardError() << crowd_->standardOutput();
  ASSERT_EQ(devices.size(), 3u) << crowd_->standardError();

  // Three identifiers on standard input, between blanks and line breaks.
  const std::string list = devices[0] + " " + devices[1] + "\n\n" + devices[2] + "\n";
  auto lock = lessonary({"mxk", "instruct", "-", "lock", "Ms.", "Quill"}, list);
  EXPECT_EQ(lock.status, 0) << lock.err;
  EXPECT_EQ(lock.err, "");
  // One line a device naming its student, then the count: no progress
  // when standard output is no terminal.
  EXPECT_EQ(lessonaryInstructLines(lock.out).size(), 4u) << lock.out;
  // The student's name comes first: the one the class's table shows for the
  // device below (a device's user names the student as it joins).
  std::map<std::string, std::string> nameOfDevice;
  for (const auto& device : devices) {
    const auto line = lineOfDevice(lock.out, device);
    const auto name = line.substr(0, line.find(" (" + device + "): "));
    EXPECT_FALSE(name.empty()) << lock.out;
    EXPECT_EQ(name.find(device), std::string::npos) << lock.out;
    nameOfDevice[device] = name;
    EXPECT_EQ(line.substr(line.find("): ") + 3), "Locked") << lock.out;
  }
  EXPECT_TRUE(has(lock.out, "3 devices: 3 succeeded, 0 failed\n")) << lock.out;

  // The teacher checks the lock with the tool: the daemon's state and the
  // students' table show each device locked once its report arrives.
  auto lockStates = [&] {
    std::map<std::string, std::string> states;
    auto dump = PFJSON::parse(lessonary({"mxk", "fs", "--json"}).out, 0, nullptr).value_or(PFValue());
    if (const auto* connections = dump["LessonaryManagerState"]["DeviceConnectionManagerStates"].arrayValue())
      for (const auto& connection : *connections)
        if (connection["DeviceIdentifier"].isString() && connection["LockState"].isString())
          states[*connection["DeviceIdentifier"].stringValue()] = *connection["LockState"].stringValue();
    Words locked;
    for (const auto& device : devices) locked.push_back(states[device]);
    return locked;
  };
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return lockStates() == Words(3, "Locked"); }, kInstructCommandBound))
      << lessonary({"mxk", "fs"}).out;
  auto table = lessonary({"mxk", "students", "-v"});
  EXPECT_EQ(table.status, 0) << table.err;
  const auto rows = lessonaryInstructLines(table.out);
  ASSERT_EQ(rows.size(), 5u) << table.out;
  EXPECT_NE(rows[0].find("Lock State"), std::string::npos) << table.out;
  for (const auto& device : devices)
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [&](const std::string& row) {
                              return has(row, device) && has(row, "Locked") && has(row, "  " + nameOfDevice[device] + "  ");
                            }),
              1)
        << table.out;

  auto page = lessonary({"mxk", "i", "-", "url", "https://example.org/lesson"}, list);
  EXPECT_EQ(page.status, 0) << page.err;
  for (const auto& device : devices)
    EXPECT_TRUE(has(lineOfDevice(page.out, device), "): Opened https://example.org/lesson")) << page.out;

  const auto pictures = PFPathByAppendingComponent(home_.path(), "Pictures");
  ASSERT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(pictures, true, 0700));
  auto picture = lessonary({"mxk", "i", devices[1], "screenshot", "-o", pictures});
  EXPECT_EQ(picture.status, 0) << picture.err;
  const auto path = PFPathByAppendingComponent(pictures, devices[1] + ".png");
  EXPECT_TRUE(has(lineOfDevice(picture.out, devices[1]), "): Saved " + path)) << picture.out;
  auto png = PFFileManager::defaultManager().contentsAtPath(path);
  ASSERT_TRUE(png.has_value()) << path;
  ASSERT_GT(png->size(), 8u);
  EXPECT_EQ(std::string(png->begin() + 1, png->begin() + 4), "PNG");

  // A device that is not in the class fails alone; the run says so.
  auto mixed = lessonary({"mxk", "i", "-", "unlock"}, devices[0] + "\nno-such-device\n");
  EXPECT_EQ(mixed.status, 1);
  EXPECT_TRUE(has(lineOfDevice(mixed.out, devices[0]), "): Unlocked")) << mixed.out;
  EXPECT_TRUE(has(mixed.out, "2 devices: 1 succeeded, 1 failed\n")) << mixed.out;
  EXPECT_EQ(mixed.err.rfind("Error: no-such-device: ", 0), 0u) << mixed.err;

  // What sends nothing.
  // Status 1 for a refusal, 2 for a command line that does not fit.
  const std::vector<std::pair<std::pair<Words, std::string>, std::pair<std::string, int>>> refused{
      {{{"mxk", "i", "-", "lock"}, ""}, {"no device identifiers on standard input\nusage: lessonary mxk instruct ", 2}},
      {{{"mxk", "i", "-", "createRoot"}, list}, {"Error: Create root can only be run locally.\n", 1}},
      {{{"mxk", "i", devices[0], "frobnicate"}, ""}, {"'frobnicate' is not a device command (one of: ", 2}},
  };
  for (const auto& [line, expected] : refused) {
    const auto& [error, status] = expected;
    auto run = lessonary(line.first, line.second);
    EXPECT_EQ(run.status, status) << error;
    EXPECT_EQ(run.out, "") << error;
    EXPECT_EQ(run.err.rfind(error, 0), 0u) << run.err;
  }

  EXPECT_EQ(lessonary({"mxk", "end"}).status, 0);
}
}  // namespace lessonary_instruct_test
