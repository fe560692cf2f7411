// A class session of the real programs: the daemon mentorixd-varnix on a
// fresh home whose catalog holds a class of two students (their devices'
// certificates trusted, the devices' homes enrolled with the class's teacher
// certificate), made active by a direct request over the admin socket; the
// devices of lessonary-students find it through discovery, connect over
// mutual TLS and are paired, as the daemon's state shows; the teacher locks
// both students, the devices show who locked them and the tool lists the
// students with their devices; as the students use apps, the class summary
// shows them.

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/classsession/MXKFetchClassSessionActivityResultObject.h"
#include "MentorixKit/classsession/MXKFetchStudentEventLogResultObject.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/storage/MXKFileBackedObjectStore.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKDaemonState.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKLessonaryManagerState.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "extension_host/tests/MXDDaemonProcess.h"
#include "platform/foundation/PFPath.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"
#include "tools/tests/LessonaryEnrolledClass.h"

namespace {

class ClassSessionProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>()); }

  // The class as the daemon will find it: a course with a teacher identity,
  // two students whose device certificates it trusts, and the devices'
  // homes (where lessonary-students keeps device-NNN) enrolled in it.
  FWFControlGroupIdentifierRef prepareClass() { return lessonary_prepareEnrolledClass("Physics", students(), 2); }
  std::string students() const { return PFPathByAppendingComponent(home_.path(), "Students"); }


  PFTestHome home_;
};

TEST_F(ClassSessionProcessTest, ADirectRequestMakesTheClassActiveAndTheStudentsDevicesJoinIt) {
  const auto course = prepareClass();
  ASSERT_FALSE(HasFailure());
  // Any free class port: the devices find it through the home's discovery folder.
  MXDDaemonProcess daemon(home_.path(), "daemon", {"LESSONARY_CLASS_PORT=0"});
  ASSERT_TRUE(daemon.waitUntilListening()) << daemon.log();
  auto proxy = MXDConnectedProxy();

  // An unknown course is refused and nothing starts.
  auto unknown = std::make_shared<MXKSetActiveControlGroupRequest>();
  unknown->setGroupIdentifier(std::make_shared<FWFControlGroupIdentifier>(course->organizationUUID(), 999));
  auto refused = MXDPerform(proxy, unknown);
  ASSERT_NE(refused->error(), nullptr);
  EXPECT_EQ(refused->error()->code(), MXKErrorCodeCourseNotFound);
  auto idle = MXDClassState(proxy);
  ASSERT_NE(idle, nullptr) << daemon.log();
  EXPECT_EQ(idle->activeSessionIdentifier(), std::nullopt);

  auto request = std::make_shared<MXKSetActiveControlGroupRequest>();
  request->setGroupIdentifier(course);
  auto activated = MXDPerform(proxy, request);
  ASSERT_EQ(activated->error(), nullptr) << activated->error()->verboseDescription() << daemon.log();
  auto active = MXDClassState(proxy);
  ASSERT_NE(active, nullptr);
  ASSERT_TRUE(active->activeSessionIdentifier().has_value());
  EXPECT_EQ(active->enrolledStudentCount(), 2);
  EXPECT_TRUE(active->commonName().has_value());

  PFTestProcess crowd(PFPathByAppendingComponent(home_.path(), "students"),
                      {LESSONARY_STUDENTS_PATH, "--count", "2", "--home", students()});
  std::shared_ptr<MXKLessonaryManagerState> joined;
  ASSERT_TRUE(PFRunMainLoopUntil(
      [&] {
        joined = MXDClassState(proxy);
        return (joined && MXDAcceptedConnections(joined) == 2 && joined->enrolledDeviceCount() == 2) || crowd.exited();
      },
      PFTestProcess::kLaunchTimeout))
      << daemon.log() << crowd.standardOutput() << crowd.standardError();
  ASSERT_FALSE(crowd.exited()) << crowd.standardError();

  // The teacher locks every student of the class, one request per pair.
  auto fetchPairs = std::make_shared<MXKFetchStudentDevicePairsRequest>();
  fetchPairs->setCourseIdentifier(course);
  auto fetched = MXDPerform(proxy, fetchPairs);
  auto pairs = std::dynamic_pointer_cast<MXKFetchStudentDevicePairsResultObject>(fetched->resultObject());
  ASSERT_TRUE(pairs && pairs->studentDeviceIdentifiers()) << PFVerboseDescription(fetched->error());
  ASSERT_EQ(pairs->studentDeviceIdentifiers()->size(), 2u);
  for (const auto& pair : *pairs->studentDeviceIdentifiers()) {
    auto lock = std::make_shared<LSKLockRequest>();
    lock->setLockedByLabel(std::string("Ms. Ada Quill"));
    auto request = std::make_shared<MXKStudentDevicePairRequest>();
    request->setStudentDevicePairIdentifier(pair);
    request->setRemoteRequest(lock);
    auto locked = MXDPerform(proxy, request);
    EXPECT_EQ(locked->error(), nullptr) << PFVerboseDescription(locked->error()) << daemon.log();
    EXPECT_EQ(locked->completedUnitCount(), 1);
  }
  auto lockLines = [&] {
    const std::string out = crowd.standardOutput();
    std::size_t count = 0;
    for (auto at = out.find(": locked: Ms. Ada Quill"); at != std::string::npos;
         at = out.find(": locked: Ms. Ada Quill", at + 1))
      ++count;
    return count;
  };
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return lockLines() == 2; })) << crowd.standardOutput();

  // The tool lists the active class's students with their devices.
  PFTestProcess tool(PFPathByAppendingComponent(home_.path(), "tool"), {LESSONARY_TOOL_PATH, "mxk", "students"});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return tool.exited(); }));
  EXPECT_EQ(tool.waitForExitStatus(), 0) << tool.standardError();
  for (const auto& pair : *pairs->studentDeviceIdentifiers())
    EXPECT_NE(tool.standardOutput().find(pair->deviceIdentifier().value_or("?")), std::string::npos)
        << tool.standardOutput();

  // Ending the class drops the devices.
  auto end = std::make_shared<MXKSetActiveControlGroupRequest>();
  ASSERT_EQ(MXDPerform(proxy, end)->error(), nullptr);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return MXDClassState(proxy)->deviceConnectionManagerStates().empty(); }))
      << daemon.log();

  crowd.signal(SIGINT);
  EXPECT_EQ(crowd.waitForExitStatus(), 0) << crowd.standardError();
  auto quit = MXDPerform(proxy, std::make_shared<MXKQuitMentorixdRequest>());
  EXPECT_EQ(daemon.waitForExitStatus(), 0) << daemon.log();
}

TEST_F(ClassSessionProcessTest, TheClassSummaryShowsTheAppsTheStudentsUsedEvenOnAClockTenMinutesBehind) {
  const auto course = prepareClass();
  ASSERT_FALSE(HasFailure());
  MXDDaemonProcess daemon(home_.path(), "daemon", {"LESSONARY_CLASS_PORT=0"});
  ASSERT_TRUE(daemon.waitUntilListening()) << daemon.log();
  auto proxy = MXDConnectedProxy();
  auto request = std::make_shared<MXKSetActiveControlGroupRequest>();
  request->setGroupIdentifier(course);
  ASSERT_EQ(MXDPerform(proxy, request)->error(), nullptr) << daemon.log();

  // Each student brings the next app to the front every 5 s (changes closer
  // than the 2 s debounce would wait for the next wake period); the second
  // device's clock runs 10 minutes behind.
  PFTestProcess crowd(PFPathByAppendingComponent(home_.path(), "students"),
                      {LESSONARY_STUDENTS_PATH, "--count", "2", "--home", students(), "--faults",
                       "switch-apps=5,clock-behind=600@2"});
  auto summary = std::make_shared<MXKFetchClassSessionActivityRequest>();
  summary->setCourseIdentifier(course);
  std::shared_ptr<MXKClassSessionActivity> activity;
  // Both students' timelines show at least two apps used, all within the
  // session (each change reaches the daemon as a note and is fetched 2 s
  // later).
  auto eachUsedTwoApps = [&] {
    auto operation = MXDPerform(proxy, summary);
    auto result = std::dynamic_pointer_cast<MXKFetchClassSessionActivityResultObject>(operation->resultObject());
    activity = result ? result->classSessionActivity() : nullptr;
    if (!activity || activity->attendedPairIdentifiers().size() != 2) return false;
    for (const auto& pair : activity->attendedPairIdentifiers()) {
      auto timeline = activity->appTimelineForPairIdentifier(pair);
      if (!timeline || timeline->appDescriptors().size() < 2) return false;
    }
    return true;
  };
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return eachUsedTwoApps() || crowd.exited(); }, PFTestProcess::kLaunchTimeout))
      << daemon.log() << crowd.standardError();
  ASSERT_FALSE(crowd.exited()) << crowd.standardError();
  for (const auto& timeline : activity->appTimelines())
    for (const auto& used : timeline->activities())
      EXPECT_TRUE(activity->dateRange()->containsDateRange(*used->dateRange())) << used->description();

  // One student's log, and the database's facts.
  auto logRequest = std::make_shared<MXKFetchStudentEventLogRequest>();
  logRequest->setCourseIdentifier(course);
  logRequest->setPairIdentifier(*activity->attendedPairIdentifiers().begin());
  auto log = std::dynamic_pointer_cast<MXKFetchStudentEventLogResultObject>(MXDPerform(proxy, logRequest)->resultObject());
  ASSERT_NE(log, nullptr);
  EXPECT_NE(log->eventLog(), nullptr);
  auto info = std::dynamic_pointer_cast<MXKFetchEventLogStoreInfoResultObject>(
      MXDPerform(proxy, std::make_shared<MXKFetchEventLogStoreInfoRequest>())->resultObject());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(PFValue(*info->info())["databaseFileExistsOnDisk"], PFValue(true));

  crowd.signal(SIGINT);
  EXPECT_EQ(crowd.waitForExitStatus(), 0) << crowd.standardError();
  MXDPerform(proxy, std::make_shared<MXKQuitMentorixdRequest>());
  EXPECT_EQ(daemon.waitForExitStatus(), 0) << daemon.log();
}

}  // namespace
