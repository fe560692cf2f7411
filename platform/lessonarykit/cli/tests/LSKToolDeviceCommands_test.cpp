// The device-side commands and the host's delegate that finds them: names
// and aliases, the requests their arguments make, the refusals, a picture
// saved where the command says, the local-only class check, and standard
// input through the capturing sink.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformMentorixdTransportProvider.h"
#include "platform/lessonarykit/requests/LSKFetchScreenshotRequest.h"
#include "platform/lessonarykit/requests/LSKFetchScreenshotResultObject.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "platform/lessonarykit/requests/LSKOpenAppRequest.h"
#include "platform/lessonarykit/requests/LSKOpenURLRequest.h"
#include "platform/lessonarykit/requests/LSKSetVolumeRequest.h"
#include "platform/lessonarykit/requests/LSKUnlockRequest.h"
#include "platform/lessonarykit/cli/LSKCreateRootCommand.h"
#include "platform/lessonarykit/cli/LSKFetchScreenshotCommand.h"
#include "platform/lessonarykit/cli/LSKLockCommand.h"
#include "platform/lessonarykit/cli/LSKToolHost.h"
#include "platform/lessonarykit/cli/LSKToolOutput.h"
#include "platform/lessonarykit/cli/LSKToolRegistry.h"

namespace {
using DeviceArgs = LSKToolArgumentList;

// Sends the tool's output into a capturing sink for as long as the object lives, so a test can
// compare the texts; the destructor puts back whatever sink was installed before.
class DeviceCommandOutput {
 public:
  DeviceCommandOutput() : sink_(std::make_shared<LSKToolCapturingOutputSink>()), previous_(LSKToolSetOutputSink(sink_)) {}
  ~DeviceCommandOutput() { LSKToolSetOutputSink(previous_); }
  LSKToolCapturingOutputSink* operator->() const { return sink_.get(); }

 private:
  // Declared before previous_ because members are initialized in this order: the sink must exist
  // when LSKToolSetOutputSink receives it.
  std::shared_ptr<LSKToolCapturingOutputSink> sink_;
  std::shared_ptr<LSKToolOutputSink> previous_;
};

std::shared_ptr<LSKToolHost> deviceCommandHost() {
  return std::make_shared<LSKToolHost>(std::make_shared<LSKCurrentPlatformMentorixdTransportProvider>());
}
}  // namespace

// A subclass of the local-only command, known by name as the registry knows
// it (outside the anonymous namespace, whose name would be part of its own).
class DeviceTestCreateRootVariant : public LSKCreateRootCommand {};
// Ties the class name to its superclass's name, which the by-name class check below needs to get
// from the variant to LSKCreateRootCommand.
PF_REGISTER_ABSTRACT_CLASS(DeviceTestCreateRootVariant, LSKCreateRootCommand);

TEST(LSKToolDeviceCommands, TheHostFindsThemByNameOrAliasWithTheArgumentsAfterTheName) {
  auto host = deviceCommandHost();
  LSKLockCommand asking;
  struct Case {
    DeviceArgs arguments;
    std::string className;  // empty: nothing found
    DeviceArgs remaining;
  };
  // The first word alone is matched, and exactly: "Lock" finds nothing because of its capital, and
  // "frobnicate lock" finds nothing although its second word is a name. What follows the name is
  // passed on unread, so "-lock" stays among the remaining words for the command to interpret.
  const std::vector<Case> cases{
      {{"lock", "Ms.", "Quill"}, "LSKLockCommand", {"Ms.", "Quill"}},
      {{"unlock"}, "LSKUnlockCommand", {}},
      {{"url", "https://example.org", "-lock"}, "LSKOpenURLCommand", {"https://example.org", "-lock"}},
      {{"openURL", "x"}, "LSKOpenURLCommand", {"x"}},
      {{"ss", "-o", "/tmp"}, "LSKFetchScreenshotCommand", {"-o", "/tmp"}},
      {{"createRoot"}, "LSKCreateRootCommand", {}},
      {{"Lock"}, "", {"untouched"}},
      {{"frobnicate", "lock"}, "", {"untouched"}},
      {{}, "", {"untouched"}},
  };
  for (const auto& c : cases) {
    // Filled beforehand so that the rows without a match show that a failed lookup leaves the
    // caller's list alone rather than clearing it.
    DeviceArgs remaining{"untouched"};
    auto command = host->toolCommandCommandFromArgumentsRemainingArguments(asking, c.arguments, &remaining);
    EXPECT_EQ(command ? command->className() : std::string(), c.className);
    EXPECT_EQ(remaining, c.remaining) << c.className;
    if (command) {
      // The host must make itself the delegate of the command it finds; the cast only gives both
      // sides of the comparison one pointer type.
      EXPECT_EQ(command->delegate(), std::static_pointer_cast<LSKToolCommandDelegate>(host));
    }
  }
  // They are not commands of the tree: the tool does not run them on their own.
  for (const auto& description : LSKToolRegisteredCommands()) {
    EXPECT_NE(description.className, "LSKLockCommand");
  }
}

TEST(LSKToolDeviceCommands, OnlyTheCreateRootCommandAndItsSubclassesAreOfItsClass) {
  EXPECT_TRUE(LSKCreateRootCommand().isKindOfClass("LSKCreateRootCommand"));
  EXPECT_TRUE(DeviceTestCreateRootVariant().isKindOfClass("LSKCreateRootCommand"));
  EXPECT_TRUE(LSKCreateRootCommand().isKindOfClass("LSKDeviceCommand"));
  EXPECT_FALSE(LSKLockCommand().isKindOfClass("LSKCreateRootCommand"));
  // Even an empty argument list is refused, because the refusal concerns where the command runs
  // and not its words.
  EXPECT_EQ(LSKCreateRootCommand().requestWithArguments({}), nullptr);
}

TEST(LSKToolDeviceCommands, ArgumentsMakeTheRequests) {
  auto host = deviceCommandHost();
  LSKLockCommand asking;
  // Looks a line up through the host and lets the found command read the rest. An unknown name is
  // recorded as a failure and gives a null request, so the caller's ASSERT can stop the test
  // before a dereference. The line needs at least one word, since the failure message reads its
  // front.
  auto request = [&](DeviceArgs line) {
    DeviceArgs remaining;
    auto command = host->toolCommandCommandFromArgumentsRemainingArguments(asking, line, &remaining);
    EXPECT_NE(command, nullptr) << line.front();
    return command ? command->requestWithArguments(remaining) : nullptr;
  };
  auto lock = std::dynamic_pointer_cast<LSKLockRequest>(request({"lock", "Ms.", "Ada", "Quill"}));
  ASSERT_NE(lock, nullptr);
  // The label is the remaining words joined by single spaces, so a name needs no quoting on the
  // command line.
  EXPECT_EQ(lock->lockedByLabel(), std::optional<std::string>("Ms. Ada Quill"));
  auto unlabelled = std::dynamic_pointer_cast<LSKLockRequest>(request({"lock"}));
  ASSERT_NE(unlabelled, nullptr);
  // Without words the label is absent, not an empty string.
  EXPECT_EQ(unlabelled->lockedByLabel(), std::nullopt);
  EXPECT_NE(std::dynamic_pointer_cast<LSKUnlockRequest>(request({"unlock"})), nullptr);

  auto page = std::dynamic_pointer_cast<LSKOpenURLRequest>(request({"url", "-lock", "https://example.org/a?b=c"}));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->URL().has_value());
  EXPECT_EQ(page->URL()->absoluteString(), "https://example.org/a?b=c");
  EXPECT_TRUE(page->lockInApp());
  auto app = std::dynamic_pointer_cast<LSKOpenAppRequest>(request({"openApp", "com.example.notes"}));
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->bundleIdentifier(), std::optional<std::string>("com.example.notes"));
  // Both ends of the range count as volumes, so a check that excluded 0 or 1 would fail here.
  for (const auto& [text, volume] : std::vector<std::pair<std::string, double>>{{"0", 0.0}, {"0.25", 0.25}, {"1", 1.0}}) {
    auto set = std::dynamic_pointer_cast<LSKSetVolumeRequest>(request({"volume", text}));
    ASSERT_NE(set, nullptr) << text;
    EXPECT_DOUBLE_EQ(set->volume(), volume);
  }

  PFTestHome home;
  auto picture = std::dynamic_pointer_cast<LSKFetchScreenshotRequest>(request({"ss", "-o", home.path()}));
  ASSERT_NE(picture, nullptr);
  // Without "-s" both sides are limited to the command's default.
  EXPECT_EQ(picture->maxWidth(), LSKFetchScreenshotCommand::kDefaultMaximumSide);
  EXPECT_EQ(picture->maxHeight(), LSKFetchScreenshotCommand::kDefaultMaximumSide);
  auto small = std::dynamic_pointer_cast<LSKFetchScreenshotRequest>(request({"ss", "-s", "64", "-o", home.path()}));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->maxWidth(), 64);
}

TEST(LSKToolDeviceCommands, ArgumentsThatMakeNoRequestSayWhy) {
  auto host = deviceCommandHost();
  LSKLockCommand asking;
  // Each row pairs a line with the exact reason expected. "0.5x" and "12px" begin with a usable
  // number, so a parser that stopped at the first odd character would wrongly accept them. "nan"
  // needs care because it compares false with both bounds, and 4097 is one above the largest size.
  const std::vector<std::pair<DeviceArgs, std::string>> cases{
      {{"unlock", "now"}, "unlock takes no arguments"},
      {{"logOut", "x"}, "logOut takes no arguments"},
      {{"url"}, "missing the URL"},
      {{"url", "a", "b"}, "too many arguments"},
      {{"url", "no scheme"}, "'no scheme' is not a URL"},
      {{"openApp"}, "missing the app's bundle identifier"},
      {{"volume"}, "missing the volume"},
      {{"volume", "-0.1"}, "'-0.1' is not a volume from 0 to 1"},
      {{"volume", "nan"}, "'nan' is not a volume from 0 to 1"},
      {{"volume", "0.5x"}, "'0.5x' is not a volume from 0 to 1"},
      {{"ss", "-s"}, "missing the size after -s"},
      {{"ss", "-s", "4097"}, "'4097' is not a size from 1 to 4096"},
      {{"ss", "-s", "12px"}, "'12px' is not a size from 1 to 4096"},
      {{"ss", "-o"}, "missing the folder after -o"},
      {{"ss", "extra"}, "unexpected argument 'extra'"},
      {{"createRoot"}, "Create root can only be run locally."},
  };
  for (const auto& [line, reason] : cases) {
    DeviceArgs remaining;
    auto command = host->toolCommandCommandFromArgumentsRemainingArguments(asking, line, &remaining);
    // The name itself must be found, so that a null request further down can only come from the
    // arguments.
    ASSERT_NE(command, nullptr) << reason;
    EXPECT_EQ(command->requestWithArguments(remaining), nullptr) << reason;
    EXPECT_EQ(command->argumentsRefusal(), reason);
  }
}

// The picture goes to "<folder>/<device>.png" with the device's name made
// one file-name component; what is not a PNG image is not saved.
TEST(LSKToolDeviceCommands, APictureIsSavedUnderTheDevicesNameInsideTheFolder) {
  PFTestHome home;
  // Just the start of a PNG image, yet enough for the command to accept and save it, as the first
  // row expects.
  const PFData png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
  // Builds a task that has already ended with the given picture data, so the command's finish can
  // be tested without a connection.
  auto finished = [](PFData data) {
    auto operation = std::make_shared<KXTRemoteTaskOperation>(std::make_shared<LSKFetchScreenshotRequest>(), PFErrorRef());
    auto result = std::make_shared<LSKFetchScreenshotResultObject>();
    result->setScreenshotData(std::move(data));
    operation->endOperationWithResultObject(result);
    return operation;
  };
  struct Case {
    std::string deviceName;
    PFData data;
    std::string fileName;  // empty: no file
    std::string standardOutput;
    std::string standardError;
    int status;
  };
  // "$" stands for the folder, whose path is known only at run time. Empty data is reported as a
  // screen that is off and still counts as success, while data of another kind is an error with
  // status 1.
  const std::vector<Case> cases{
      {"4C0FFEE0-device", png, "4C0FFEE0-device.png", "Saved $/4C0FFEE0-device.png\n", "", 0},
      {"../../escape", png, "", "", "", 0},
      {"screen-off", {}, "", "No picture: the device's screen is off\n", "", 0},
      {"not-png", PFDataFromString("<html>"), "", "", "Error: The device's picture is not a PNG image.\n", 1},
  };
  for (const auto& c : cases) {
    DeviceCommandOutput output;
    auto command = std::make_shared<LSKFetchScreenshotCommand>();
    // Has to come before the finish: reading "-o" here gives the command its folder. The request
    // itself is not needed.
    ASSERT_NE(command->requestWithArguments({"-o", home.path()}), nullptr);
    // Replaces the source of the device's name, so that a row can supply a hostile-looking one
    // such as "../../escape".
    command->setDeviceNamer([&](const KXTRemoteTaskOperation&) { return c.deviceName; });
    command->remoteTaskDidFinish(finished(c.data));
    EXPECT_EQ(command->exitStatus(), c.status) << c.deviceName;
    EXPECT_EQ(output->standardError(), c.standardError) << c.deviceName;
    const auto path = command->pathForDeviceName(c.deviceName);
    // Checked for every row: whatever the name contains, removing one component from the path must
    // lead back to the chosen folder.
    EXPECT_EQ(PFPathByDeletingLastPathComponent(path), home.path()) << "the file stays in the folder: " << path;
    if (!c.fileName.empty()) {
      EXPECT_EQ(path, PFPathByAppendingComponent(home.path(), c.fileName));
      auto expected = c.standardOutput;
      // Works because each row with a file name has a "$" in its text; without one, find would
      // give npos and replace would throw.
      expected.replace(expected.find('$'), 1, home.path());
      EXPECT_EQ(output->standardOutput(), expected);
      EXPECT_EQ(PFFileManager::defaultManager().contentsAtPath(path), std::optional<PFData>(c.data));
    } else if (c.deviceName == "../../escape") {
      // The picture is saved for this name too; the test leaves open which file name it gets and
      // checks only the folder and the contents.
      EXPECT_EQ(PFFileManager::defaultManager().contentsAtPath(path), std::optional<PFData>(c.data));
    } else {
      EXPECT_EQ(output->standardOutput(), c.standardOutput);
      EXPECT_FALSE(PFFileManager::defaultManager().fileExistsAtPath(path)) << path;
    }
  }
}

TEST(LSKToolOutput, TheCapturingSinkGivesItsInputWithinTheBound) {
  LSKToolCapturingOutputSink sink;
  // With no input set, reading gives an empty string; nullopt is kept for input over the bound.
  EXPECT_EQ(sink.readStandardInput(10), std::optional<std::string>(""));
  sink.setStandardInput("a b\nc");
  EXPECT_EQ(sink.readStandardInput(5), std::optional<std::string>("a b\nc"));
  // The input is five bytes long, so a bound of 5 gives it whole and a bound of 4 gives nothing,
  // not a cut text. The earlier read did not use it up, or this one would find an empty input.
  EXPECT_EQ(sink.readStandardInput(4), std::nullopt);
}
