// "mxk instruct" from the command line: the real lessonary program against
// the real mentorixd-varnix, whose class of three enrolled devices the real
// lessonary-students program keeps connected. The device list comes from
// standard input; each device reports its own outcome; a picture of a
// screen lands in a PNG file; what sends nothing says why. (The hang notice
// needs a clock the test drives: MentorixKit/tool's instruct tests.)
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFFileManager.h"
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
  for (const auto& device : devices) EXPECT_TRUE(has(lock.out, device + " SUCCEEDED:\nLocked\n")) << lock.out;
  EXPECT_TRUE(has(lock.out, "3 devices: 3 succeeded, 0 failed\n")) << lock.out;

  auto page = lessonary({"mxk", "i", "-", "url", "https://example.org/lesson"}, list);
  EXPECT_EQ(page.status, 0) << page.err;
  for (const auto& device : devices)
    EXPECT_TRUE(has(page.out, device + " SUCCEEDED:\nOpened https://example.org/lesson\n")) << page.out;

  const auto pictures = PFPathByAppendingComponent(home_.path(), "Pictures");
  ASSERT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(pictures, true, 0700));
  auto picture = lessonary({"mxk", "i", devices[1], "screenshot", "-o", pictures});
  EXPECT_EQ(picture.status, 0) << picture.err;
  const auto path = PFPathByAppendingComponent(pictures, devices[1] + ".png");
  EXPECT_TRUE(has(picture.out, devices[1] + " SUCCEEDED:\nSaved " + path + "\n")) << picture.out;
  auto png = PFFileManager::defaultManager().contentsAtPath(path);
  ASSERT_TRUE(png.has_value()) << path;
  ASSERT_GT(png->size(), 8u);
  EXPECT_EQ(std::string(png->begin() + 1, png->begin() + 4), "PNG");

  // A device that is not in the class fails alone; the run says so.
  auto mixed = lessonary({"mxk", "i", "-", "unlock"}, devices[0] + "\nno-such-device\n");
  EXPECT_EQ(mixed.status, 1);
  EXPECT_TRUE(has(mixed.out, devices[0] + " SUCCEEDED:\nUnlocked\n")) << mixed.out;
  EXPECT_TRUE(has(mixed.out, "no-such-device FAILED:\n")) << mixed.out;
  EXPECT_TRUE(has(mixed.out, "2 devices: 1 succeeded, 1 failed\n")) << mixed.out;
  EXPECT_EQ(mixed.err.rfind("Error: ", 0), 0u) << mixed.err;

  // What sends nothing.
  // Status 1 for a refusal, 2 for a command line that does not fit.
  const std::vector<std::pair<std::pair<Words, std::string>, std::pair<std::string, int>>> refused{
      {{{"mxk", "i", "-", "lock"}, ""}, {"Error: No devices specified.\n", 1}},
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
