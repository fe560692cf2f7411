// The app's class session controller on the road of "Lock": the daemon of
// this process with a class of four simulated devices, two of which refuse
// locks. The members come from the daemon as the devices join, each member
// has its own result, the retry resends only the failed members' requests,
// and the members show the lock once the devices report it.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "MentorixKit/testing/MXKDaemonClassRoad.h"
#include "MentorixKit/testing/MXKDaemonTestConfiguration.h"
#include "MentorixKit/daemon/tests/MXKDeviceLockChangeCounter.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceConnection.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceState.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceTransports.h"

namespace class_session_lock_road_test {

// This binary's daemon advertises on a free port of a discovery backend of
// its own (tests of several worktrees share the machine), hosting on loopback.
[[maybe_unused]] const bool kClassSessionLockRoadDaemonConfigured = mxk_configureTestDaemon();

class ClassSessionLockRoadTest : public MXKDaemonClassRoad {
 protected:
  ClassSessionLockRoadTest() : MXKDaemonClassRoad(AppConnection::inProcess) {}

  // A class of four enrolled simulated devices; the second and fourth refuse locks.
  void prepareClass() {
    ClassPlan plan;
    plan.folder = "session-lock";
    plan.courseName = "Chemistry";
    plan.devices = devicesOfProfiles(4);
    for (std::size_t index = 1; index < 4; index += 2)
      plan.devices[index].configuration.faults.refusedRequestClasses = {"LSKLockRequest"};
    plan.studentRecord = [](const std::string& identifier, std::size_t) {
      auto student = std::make_shared<MXKStudent>(identifier);
      student->setGivenName(identifier.substr(0, identifier.find('/')));
      student->setModifiable(true);
      return student;
    };
    enrollClass(plan);
    for (const auto& student : students) student.device->addObserver(counter);
  }
  std::size_t onlineMembers() const {
    std::size_t count = 0;
    for (const auto& member : session->classMembers())
      if (member->isOnline()) ++count;
    return count;
  }

  std::shared_ptr<MXKDeviceLockChangeCounter> counter = std::make_shared<MXKDeviceLockChangeCounter>();
  std::shared_ptr<MXKClassSessionController> session;
};

TEST_F(ClassSessionLockRoadTest, LockTheMembersRetryTheTwoThatFailedAndSeeTheMembersLocked) {
  prepareClass();
  ASSERT_FALSE(HasFailure());
  session = MXKClassSessionController::initWithDaemonProxyCourseIdentifier(proxy, courseIdentifier);
  ASSERT_TRUE(waitWhileNotifying([&] { return session->classMembers().size() == 4 && session->course(); }))
      << session->classMembers().size() << " members, course " << (session->course() != nullptr);
  EXPECT_FALSE(session->isActive());

  activateClass();
  ASSERT_FALSE(HasFatalFailure());
  joinClass();
  ASSERT_FALSE(HasFailure());
  // The daemon's change notifications bring the devices to the members.
  ASSERT_TRUE(waitWhileNotifying([&] { return session->isActive() && onlineMembers() == 4; }))
      << onlineMembers() << " members online";

  auto lock = std::make_shared<LSKLockRequest>();
  lock->setLockedByLabel(std::string("Ms. Ada Quill"));
  auto members = session->classMembers();
  auto batch = session->operationToPerformRequestOnClassMembers(lock, members);
  session->enqueueOperation(batch);
  ASSERT_TRUE(waitFor([&] { return batch->isFinished(); }));
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> failed;
  std::vector<std::string> failedDevices;
  for (std::size_t index = 0; index < members.size(); ++index) {
    const auto& operation = batch->remoteTaskOperations()[index];
    auto device = *members[index]->studentDevicePairIdentifier()->deviceIdentifier();
    if (operation->error()) {
      failed.push_back(operation);
      failedDevices.push_back(device);
    }
  }
  std::vector<std::string> refusing{students[1].device->identifier(), students[3].device->identifier()};
  std::sort(failedDevices.begin(), failedDevices.end());
  std::sort(refusing.begin(), refusing.end());
  EXPECT_EQ(failedDevices, refusing) << "each member has its own result";
  EXPECT_EQ(students[0].device->state().device().lockState(), 3);
  EXPECT_EQ(students[2].device->state().device().lockState(), 3);
  auto lockChangesBefore = counter->changes;

  // The retry goes to the two refusing devices only (they refuse again).
  auto retry = session->operationToRetryTaskOperations(failed);
  ASSERT_EQ(retry->remoteTaskOperations().size(), 2u);
  session->enqueueOperation(retry);
  ASSERT_TRUE(waitFor([&] { return retry->isFinished(); }));
  for (const auto& operation : retry->remoteTaskOperations()) {
    ASSERT_NE(operation->error(), nullptr);
    EXPECT_EQ(operation->error()->code(), 18) << PFVerboseDescription(operation->error());
  }
  EXPECT_EQ(counter->changes, lockChangesBefore) << "the locked devices heard nothing again";

  // The members follow their devices' reports.
  ASSERT_TRUE(waitWhileNotifying([&] {
    std::size_t lockedMembers = 0;
    for (const auto& member : session->classMembers())
      if (member->lockState() == 3) ++lockedMembers;
    return lockedMembers == 2;
  }));
  ASSERT_TRUE(waitWhileNotifying([&] { return session->groupWithIdentifier("MANAGEMENT_LOCK") != nullptr; }));
  EXPECT_EQ(session->groupWithIdentifier("MANAGEMENT_LOCK")->studentIdentifiers().size(), 2u);
}

}  // namespace class_session_lock_road_test
