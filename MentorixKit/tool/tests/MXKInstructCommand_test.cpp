// "mxk instruct" against the daemon of this process with a class of four
// named students' simulated devices over loopback TLS (the fourth refuses
// locks): the device list from standard input, one line per device naming
// the student and the device, the hang notice on the manual clock, progress
// only when asked for, pictures saved as PNG files, and the arguments that
// send nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/tool/MXKInstructCommand.h"
#include "MentorixKit/tool/tests/MXKToolFakeDaemon.h"
#include "MentorixKit/tool/tests/MXKToolTestSupport.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFPath.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"
#include "MentorixKit/testing/MXKDaemonClassRoad.h"
#include "MentorixKit/testing/MXKDaemonTestConfiguration.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceConnection.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceState.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceTransports.h"

namespace instruct_command_test {

[[maybe_unused]] const bool kInstructDaemonConfigured = mxk_configureTestDaemon();

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

class InstructCommandTest : public MXKDaemonClassRoad {
 protected:
  // The tool makes its own clients of the daemon.
  InstructCommandTest() : MXKDaemonClassRoad(AppConnection::none) {}

  // Four enrolled devices in a started class, all joined; the fourth
  // refuses locks.
  void startClassOfFourDevices() {
    ClassPlan plan;
    plan.folder = "instruct";
    plan.courseName = "Biology";
    plan.devices = devicesOfProfiles(4);
    plan.devices[3].configuration.faults.refusedRequestClasses = {"LSKLockRequest"};
    // Records the devices cannot rename (as a directory's are): the names
    // shown are the class's, not the ones each device gives its user.
    plan.studentRecord = [](const std::string& identifier, std::size_t index) {
      auto student = std::make_shared<MXKStudent>(identifier);
      student->setGivenName(kGivenNames[index % 4]);
      student->setFamilyName("Quill");
      student->setModifiable(false);
      return student;
    };
    enrollClass(plan);
    ASSERT_FALSE(HasFatalFailure());
    activateClass();
    ASSERT_FALSE(HasFatalFailure());
    joinClass();
  }

  const std::string& id(std::size_t index) const { return students[index].device->identifier(); }
  // How the tool names the device: its student, then the device.
  std::string named(std::size_t index) const { return std::string(kGivenNames[index]) + " Quill (" + id(index) + ")"; }

  static constexpr const char* kGivenNames[] = {"Ada", "Bo", "Cy", "Di"};
};

// Three identifiers on standard input, between blanks and line breaks: one
// lock each, each device's own outcome in list order, then the count.
TEST_F(InstructCommandTest, LocksTheDevicesReadFromStandardInputAndReportsEach) {
  startClassOfFourDevices();
  ASSERT_FALSE(HasFailure());
  auto run = MXKToolTest::run({"mxk", "i", "-", "lock", "Ms.", "Quill"}, nullptr, kPFMainLoopWaitBound,
                              "  " + id(0) + " " + id(1) + "\n\n" + id(2) + "\n");
  EXPECT_EQ(run.status, 0) << run.standardError;
  EXPECT_EQ(run.standardError, "");
  // One line a device, the count last; no progress unless asked for.
  const auto lines = MXKToolLines(run.standardOutput);
  ASSERT_EQ(lines.size(), 4u) << run.standardOutput;
  std::vector<std::string> expected;
  for (std::size_t index = 0; index < 3; ++index) {
    expected.push_back(named(index) + ": Locked");
    EXPECT_EQ(students[index].device->state().device().lockState(), 3);
    EXPECT_EQ(students[index].device->state().lockedByLabel(), std::optional<std::string>("Ms. Quill"));
  }
  std::vector<std::string> deviceLines(lines.begin(), lines.begin() + 3);
  std::sort(deviceLines.begin(), deviceLines.end());
  EXPECT_EQ(deviceLines, expected);
  EXPECT_EQ(lines[3], "3 devices: 3 succeeded, 0 failed");
  EXPECT_NE(students[3].device->state().device().lockState(), 3) << "a device that was not named was locked";
}

// A device that refuses and one that is not connected fail on their own;
// the other device's lock goes through, and the run ends with status 1.
TEST_F(InstructCommandTest, EachDeviceFailsOnItsOwn) {
  startClassOfFourDevices();
  ASSERT_FALSE(HasFailure());
  auto run = MXKToolTest::run({"mxk", "i", "-", "lock"}, nullptr, kPFMainLoopWaitBound, id(0) + "\n" + id(3) + "\nno-such-device\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.standardOutput, named(0) + ": Locked\n3 devices: 1 succeeded, 2 failed\n");
  // A failed device's one line names it and says why; a device of no
  // student is named by itself.
  const auto errors = MXKToolLines(run.standardError);
  ASSERT_EQ(errors.size(), 2u) << run.standardError;
  for (const std::string& start : {"Error: " + named(3) + ": ", std::string("Error: no-such-device: ")})
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [&](const std::string& line) { return line.rfind(start, 0) == 0 && line.size() > start.size(); }),
              1)
        << start << "\n" << run.standardError;
  EXPECT_EQ(students[0].device->state().device().lockState(), 3);
}

// A device that has not answered after ten seconds (of the manual clock) is
// told as hung once and its answer still arrives; a device that answers in
// time is never told as hung.
TEST_F(InstructCommandTest, ADeviceThatTakesLongerThanTenSecondsIsToldAsHungOnce) {
  startClassOfFourDevices();
  ASSERT_FALSE(HasFailure());
  students[1].device->setAnswerDelay(15);
  double advanced = 0;
  auto run = MXKToolTest::run(
      {"mxk", "i", "-", "unlock"},
      [&](LSKToolHost& host) {
        auto command = std::dynamic_pointer_cast<MXKInstructCommand>(host.command());
        auto batch = command ? std::dynamic_pointer_cast<KXTBatchRemoteTaskOperation>(command->runningOperation())
                             : nullptr;
        if (!batch) return false;
        const auto& tasks = batch->remoteTaskOperations();
        // The quick device's answer first, then time passes for the slow one.
        if (!tasks[0]->isFinished() || tasks[1]->isFinished()) return tasks[1]->isFinished();
        if (students[1].device->runningOperationCount() == 0 || advanced >= 30) return false;
        clock.advance(0.5);
        advanced += 0.5;
        return false;
      },
      60, id(0) + "\n" + id(1));
  EXPECT_EQ(run.status, 0) << run.standardError;
  EXPECT_EQ(occurrences(run.standardOutput, named(1) + " hung\n"), 1u) << run.standardOutput;
  EXPECT_FALSE(contains(run.standardOutput, named(0) + " hung")) << run.standardOutput;
  const auto hung = run.standardOutput.find(named(1) + " hung\n");
  const auto answered = run.standardOutput.find(named(1) + ": Unlocked\n");
  ASSERT_NE(answered, std::string::npos) << run.standardOutput;
  EXPECT_LT(hung, answered);
  EXPECT_GE(advanced, 10.0);
}

// An interrupt while a device has not answered cancels its request: the
// device is told as failed and the run ends with status 1 at once (also
// when the interrupt comes before the batch has handed its requests on).
TEST_F(InstructCommandTest, AnInterruptCancelsTheDevicesThatHaveNotAnswered) {
  startClassOfFourDevices();
  ASSERT_FALSE(HasFailure());
  students[0].device->setAnswerDelay(600);
  // The connection's own tasks (its subscription) run all along; the lock
  // is one more. The device may be busy with the class's pictures while the
  // command still looks up whom it names, so the interrupt waits for the
  // batch of requests.
  const auto connectionTasks = students[0].device->runningOperationCount();
  bool interrupted = false;
  auto run = MXKToolTest::run(
      {"mxk", "i", id(0), "lock"},
      [&](LSKToolHost& host) {
        auto command = std::dynamic_pointer_cast<MXKInstructCommand>(host.command());
        if (!command || !std::dynamic_pointer_cast<KXTBatchRemoteTaskOperation>(command->runningOperation()))
          return false;
        if (students[0].device->runningOperationCount() <= connectionTasks) return false;
        host.interrupt();
        interrupted = true;
        return true;
      },
      30);
  EXPECT_TRUE(interrupted);
  EXPECT_EQ(run.status, 1) << run.standardOutput << run.standardError;
  EXPECT_TRUE(contains(run.standardError, "Error: " + named(0) + ": ")) << run.standardOutput << run.standardError;
  EXPECT_FALSE(contains(run.standardOutput, "Locked")) << run.standardOutput;
  EXPECT_NE(students[0].device->state().device().lockState(), 3);
}

// Progress with -v, a web page and a picture of the screen: the picture goes
// to "<folder>/<device>.png" and the path printed is where it is.
TEST_F(InstructCommandTest, OpensAPageAndSavesAPictureOfTheScreen) {
  startClassOfFourDevices();
  ASSERT_FALSE(HasFailure());
  auto page = MXKToolTest::run({"mxk", "instruct", "-v", id(0), "url", "https://example.org/lesson"}, nullptr,
                               kPFMainLoopWaitBound);
  EXPECT_EQ(page.status, 0) << page.standardError;
  // The device's progress (one unit) comes first, as it arrives.
  const auto lines = MXKToolLines(page.standardOutput);
  ASSERT_GE(lines.size(), 2u) << page.standardOutput;
  EXPECT_EQ(lines.front().rfind(named(0) + ": ", 0), 0u) << page.standardOutput;
  EXPECT_NE(lines.front().find("/1"), std::string::npos) << page.standardOutput;
  EXPECT_EQ(lines.back(), named(0) + ": Opened https://example.org/lesson") << page.standardOutput;
  EXPECT_EQ(students[0].device->state().lastOpenedURL(), std::optional<std::string>("https://example.org/lesson"));

  const auto folder = PFPathByAppendingComponent(PFHomeDirectory(), "pictures-" + courseIdentifier->stringValue());
  ASSERT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(folder, true, 0700));
  auto picture = MXKToolTest::run({"mxk", "i", id(2), "screenshot", "-o", folder, "-s", "200"}, nullptr, kPFMainLoopWaitBound);
  EXPECT_EQ(picture.status, 0) << picture.standardError;
  const auto path = PFPathByAppendingComponent(folder, id(2) + ".png");
  EXPECT_EQ(picture.standardOutput, named(2) + ": Saved " + path + "\n");
  auto data = PFFileManager::defaultManager().contentsAtPath(path);
  ASSERT_TRUE(data.has_value());
  ASSERT_GT(data->size(), 8u);
  EXPECT_EQ(std::string(data->begin() + 1, data->begin() + 4), "PNG");
}

// Arguments that send nothing: what is wrong, nothing on standard output;
// status 1 for a refusal, 2 for a command line that does not fit (a device
// list that names no device included).
TEST_F(InstructCommandTest, ArgumentsThatSendNothing) {
  struct Case {
    LSKToolArgumentList line;
    std::string input;
    std::string errorStart;
    int status = 2;
  };
  const std::string usage = "usage: lessonary mxk instruct [-v] <deviceIdentifier|'-'> <command> [arguments...]\n";
  const std::vector<Case> cases{
      {{"mxk", "i", "-", "lock"}, "", "no device identifiers on standard input\n" + usage},
      {{"mxk", "i", "-v", "-", "lock"}, " \n\t\n", "no device identifiers on standard input\n" + usage},
      {{"mxk", "i", "-", "lock"}, "device-\xff\n", "Error: The device identifiers on standard input are not UTF-8 text.\n", 1},
      {{"mxk", "i", "some-device", "createRoot"}, "", "Error: Create root can only be run locally.\n", 1},
      {{"mxk", "i", "-", "createRoot"}, "a b", "Error: Create root can only be run locally.\n", 1},
      {{"mxk", "i"}, "", "missing the device identifier (or '-' to read them from standard input)\n" + usage},
      {{"mxk", "i", "-v"}, "", "missing the device identifier (or '-' to read them from standard input)\n" + usage},
      {{"mxk", "i", "some-device"}, "", "missing the device command (one of: "},
      {{"mxk", "i", "some-device", "frobnicate"}, "", "'frobnicate' is not a device command (one of: "},
      {{"mxk", "i", "some-device", "url", "not a link"}, "",
       "'not a link' is not a URL\nusage: lessonary mxk instruct <deviceIdentifier|'-'> openURL <url> [-lock]\n"},
      {{"mxk", "i", "some-device", "unlock", "now"}, "",
       "unlock takes no arguments\nusage: lessonary mxk instruct <deviceIdentifier|'-'> unlock\n"},
      {{"mxk", "i", "some-device", "volume", "1.5"}, "", "'1.5' is not a volume from 0 to 1\n"},
      {{"mxk", "i", "some-device", "ss", "-s", "0"}, "", "'0' is not a size from 1 to 4096\n"},
      {{"mxk", "i", "some-device", "ss", "-o", "/no/such/folder"}, "", "'/no/such/folder' is not a folder\n"},
  };
  for (const auto& c : cases) {
    auto run = MXKToolTest::run(c.line, nullptr, kPFMainLoopWaitBound, c.input);
    EXPECT_EQ(run.status, c.status) << c.errorStart;
    EXPECT_EQ(run.standardOutput, "") << c.errorStart;
    EXPECT_EQ(run.standardError.rfind(c.errorStart, 0), 0u) << run.standardError;
  }
  // The list of device commands names the ones the host resolves.
  auto unknown = MXKToolTest::run({"mxk", "i", "d", "frobnicate"});
  EXPECT_TRUE(contains(unknown.standardError,
                       "(one of: lock, logOut, openApp, openURL, screenshot, setVolume, unlock)\n"))
      << unknown.standardError;
}

// Many devices (a stand-in daemon answers for them, and knows no class, so
// each device is named by itself): one request each, carrying the device
// command's request, with -v how many have answered on the error output as
// the batch runs (once per tenth at most), and the count at the end.
TEST_F(InstructCommandTest, ABatchOfManyDevicesShowsHowManyHaveAnswered) {
  auto stand_in = MXKFakeDaemon::make();
  stand_in->on("MXKRemoteDeviceRequest", [](MXKFakeDaemonTask& task) {
    auto request = std::dynamic_pointer_cast<MXKRemoteDeviceRequest>(task.request());
    const auto& device = request->deviceIdentifier().value_or("");
    if (device == "dev-07" || device == "dev-19") return task.endOperationWithError(LSKErrorWithCodeAndUserInfo(18));
    task.endOperationWithResultObject(nullptr);
  });
  std::string list;
  for (int number = 1; number <= 25; ++number) list += PFFormat("dev-%02d\n", number);
  auto run = stand_in->run({"mxk", "i", "-v", "-", "lock"}, nullptr, list);
  EXPECT_EQ(run.status, 1);
  std::size_t sent = 0;
  for (const auto& received : stand_in->received()) {
    auto request = std::dynamic_pointer_cast<MXKRemoteDeviceRequest>(received);
    if (!request) continue;
    ++sent;
    EXPECT_NE(std::dynamic_pointer_cast<LSKLockRequest>(request->remoteRequest()), nullptr);
  }
  EXPECT_EQ(sent, 25u);
  EXPECT_EQ(occurrences(run.standardOutput, ": Locked\n"), 23u) << run.standardOutput;
  EXPECT_TRUE(contains(run.standardOutput, "dev-01: Locked\n")) << run.standardOutput;
  EXPECT_TRUE(contains(run.standardError, "Error: dev-07: ")) << run.standardError;
  EXPECT_TRUE(contains(run.standardOutput, "25 devices: 23 succeeded, 2 failed\n")) << run.standardOutput;
  // The answers so far, each a tenth or more further on, never the last.
  std::vector<std::size_t> counts;
  for (const auto& line : MXKToolLines(run.standardError)) {
    unsigned answered = 0, total = 0;
    if (std::sscanf(line.c_str(), "%u of %u devices answered", &answered, &total) == 2) {
      EXPECT_EQ(total, 25u);
      counts.push_back(answered);
    }
  }
  ASSERT_FALSE(counts.empty()) << run.standardError;
  EXPECT_LE(counts.size(), 9u);
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
  EXPECT_LT(counts.back(), 25u);
  EXPECT_GE(counts.front(), 3u);
  EXPECT_EQ(occurrences(run.standardError, "Error: "), 2u) << run.standardError;

  // Without -v (and not on a terminal) only the outcomes.
  auto quiet = stand_in->run({"mxk", "i", "-", "lock"}, nullptr, list);
  EXPECT_EQ(quiet.status, 1);
  EXPECT_FALSE(contains(quiet.standardError, "devices answered")) << quiet.standardError;
  EXPECT_EQ(MXKToolLines(quiet.standardOutput).size(), 24u) << quiet.standardOutput;
}

TEST(InstructDeviceListTest, SplitsUTF8TextAtBlanksAndLineBreaks) {
  using List = std::optional<std::vector<std::string>>;
  const std::vector<std::pair<std::string, List>> cases{
      {" a\tb\r\n\nc \n", List({"a", "b", "c"})},
      {"\n \n", List(std::vector<std::string>{})},
      {"a a", List({"a", "a"})},
      {"t\xc3\xa4" "blet-1", List({"t\xc3\xa4" "blet-1"})},
      {"a \xff", std::nullopt},
      {"\xc0\xaf", std::nullopt},          // overlong "/"
      {"\xed\xa0\x80", std::nullopt},      // a surrogate
      {"\xf4\x90\x80\x80", std::nullopt},  // past U+10FFFF
      {"\xe2\x82", std::nullopt},          // cut short
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(MXKInstructCommand::deviceIdentifiersFromText(text), expected) << text;
}

}  // namespace instruct_command_test
