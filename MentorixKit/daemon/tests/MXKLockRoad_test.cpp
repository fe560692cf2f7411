// The road of one teacher action, "Lock" on selected students, through the
// daemon of this process as the app takes it: an app's daemon proxy over the
// daemon's Unix socket, a class of three simulated devices (two over
// local-network TLS, one whose connection arrives through the relay), one
// request per student gathered in a batch. Each student's result and
// progress come back, the devices show who locked them, a student who is
// not in the class is offline, and the class joining is told to the app as
// one coalesced change.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/classsession/MXKBatchRemoteDevicePairTaskOperation.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "MentorixKit/testing/MXKDaemonClassRoad.h"
#include "MentorixKit/testing/MXKDaemonTestConfiguration.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTInProcessTransport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRelayonServiceTransport.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTUnixSocketListener.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformMentorixdTransportProvider.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "platform/lessonarykit/discovery/testkit/LSKRecordingDiscoveryBackend.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceConnection.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceState.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceTransports.h"

namespace {

// The daemon of this test binary advertises its classes on a free port of
// a discovery backend of its own (MXKDaemonTestConfiguration.h).
[[maybe_unused]] const bool kLockRoadDaemonConfigured = mxk_configureTestDaemon();

class LockRoadTest : public MXKDaemonClassRoad {
 protected:
  void SetUp() override {
    MXKDaemonClassRoad::SetUp();
    if (HasFatalFailure()) return;
    pairChanges = PFNotificationCenter::defaultCenter().addObserverForName(
        MXKActiveStudentDevicePairsDidChangeNotificationName, proxy, nullptr,
        [this](const PFNotification& notification) { heardPairChanges.push_back(notification.userInfo); });
  }
  std::shared_ptr<MXKStudentDevicePairRequest> lockRequest(const MXKStudentDevicePairIdentifierRef& pair,
                                                           const std::string& label) {
    auto lock = std::make_shared<LSKLockRequest>();
    lock->setLockedByLabel(label);
    auto request = std::make_shared<MXKStudentDevicePairRequest>();
    request->setStudentDevicePairIdentifier(pair);
    request->setRemoteRequest(lock);
    return request;
  }

  // Three students in "Physics"; the third one's device is reached through
  // the relay.
  void prepareClass() {
    ClassPlan plan;
    plan.folder = "lock-road";
    plan.courseName = "Physics";
    plan.devices = devicesOfProfiles(3);
    plan.devices[2].overRelay = true;
    enrollClass(plan);
  }

  PFCancelableRef pairChanges;
  std::vector<PFValue::Dictionary> heardPairChanges;
};

TEST_F(LockRoadTest, LockingThreeStudentsOneLockedAlreadyOneOverTheRelayBringsBackEachResultAndProgress) {
  prepareClass();
  ASSERT_FALSE(HasFailure());
  activateClassThroughApp();
  ASSERT_FALSE(HasFatalFailure());
  joinClass();
  ASSERT_FALSE(HasFailure());

  // The class joined within one interval of the notifier (its clock stood
  // still): the app hears of all three pairs at once when it runs out.
  auto hub = daemon->lessonaryManager();
  EXPECT_TRUE(heardPairChanges.empty());
  clock.advance(0.2);
  ASSERT_TRUE(waitFor([&] { return !heardPairChanges.empty(); }));
  ASSERT_EQ(heardPairChanges.size(), 1u);
  const PFValue change(heardPairChanges.front());
  const auto* added = change[MXKAddedStudentDevicePairIdentifierStringsUserInfoKey].arrayValue();
  ASSERT_NE(added, nullptr);
  std::vector<std::string> addedPairs;
  for (const auto& value : *added) addedPairs.push_back(*value.stringValue());
  std::vector<std::string> expectedPairs;
  for (const auto& student : students) expectedPairs.push_back(student.pair()->stringValue());
  std::sort(addedPairs.begin(), addedPairs.end());
  std::sort(expectedPairs.begin(), expectedPairs.end());
  EXPECT_EQ(addedPairs, expectedPairs);
  EXPECT_EQ(hub->onlineConnectionManagerForDeviceIdentifier(students[2].device->identifier())->transportType(),
            MXKDeviceTransportTypeRelay);

  // The first student's device is locked already.
  const std::string label = "Ms. Ada Quill";
  auto first = perform(lockRequest(students[0].pair(), label));
  ASSERT_EQ(first->error(), nullptr) << PFVerboseDescription(first->error());
  EXPECT_EQ(students[0].device->state().device().lockState(), 3);

  // One request per selected student, run as one batch.
  std::vector<KXTRemoteTaskOperationRef> operations;
  std::vector<MXKStudentDevicePairIdentifierRef> pairs;
  for (const auto& student : students) {
    pairs.push_back(student.pair());
    operations.push_back(proxy->operationForRequest(lockRequest(student.pair(), label)));
  }
  auto batch = std::make_shared<MXKBatchRemoteDevicePairTaskOperation>(operations, pairs);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(batch);
  ASSERT_TRUE(waitFor([&] { return batch->isFinished(); }));
  EXPECT_EQ(batch->completedUnitCount(), 3);
  for (std::size_t index = 0; index < operations.size(); ++index) {
    SCOPED_TRACE(students[index].device->identifier());
    const auto& operation = operations[index];
    EXPECT_EQ(operation->error(), nullptr) << PFVerboseDescription(operation->error());
    EXPECT_EQ(operation->totalUnitCount(), 1);
    EXPECT_EQ(operation->completedUnitCount(), 1);
    ASSERT_TRUE(batch->studentDevicePairIdentifierForRemoteTaskOperation(*operation));
    EXPECT_TRUE(batch->studentDevicePairIdentifierForRemoteTaskOperation(*operation)->isEqual(*pairs[index]));
    const auto& state = students[index].device->state();
    EXPECT_EQ(state.device().lockState(), 3);
    EXPECT_EQ(state.lockedByLabel(), label);
  }

  // A student who is not in the class is offline, and nothing reaches a device.
  auto stranger = perform(lockRequest(
      std::make_shared<MXKStudentDevicePairIdentifier>("nobody/" + courseIdentifier->stringValue(),
                                                       students[1].device->identifier()),
      "Somebody else"));
  ASSERT_TRUE(stranger->error());
  EXPECT_TRUE(stranger->error()->isErrorWithDomainCode(MXKErrorDomain, MXKErrorCodeStudentDevicePairOffline));
  EXPECT_EQ(stranger->error()->localizedDescription(), "The student device pair is offline.");
  EXPECT_EQ(students[1].device->state().lockedByLabel(), label);

  // The app's view of the class: its pairs and its devices.
  auto fetchPairs = std::make_shared<MXKFetchStudentDevicePairsRequest>();
  fetchPairs->setCourseIdentifier(courseIdentifier);
  auto fetched = perform(fetchPairs);
  auto pairResult = std::dynamic_pointer_cast<MXKFetchStudentDevicePairsResultObject>(fetched->resultObject());
  ASSERT_TRUE(pairResult && pairResult->studentDeviceIdentifiers());
  EXPECT_EQ(pairResult->studentDeviceIdentifiers()->size(), 3u);
  auto devices = perform(std::make_shared<MXKFetchDevicesRequest>());
  auto deviceResult = std::dynamic_pointer_cast<MXKFetchDevicesResultObject>(devices->resultObject());
  ASSERT_TRUE(deviceResult && deviceResult->connectedDevices()) << PFVerboseDescription(devices->error());
  EXPECT_EQ(deviceResult->connectedDevices()->size(), 3u);
  // An invitation over the relay is served too; this daemon has no relay
  // service, and says so.
  auto invite = std::make_shared<MXKRemoteInviteRequest>();
  invite->setStudentVorelID(std::string("ann@school.example"));
  auto invited = perform(invite);
  ASSERT_TRUE(invited->error());
  EXPECT_FALSE(KXTIsErrorWithCode(invited->error(), KXTErrorNoHandler)) << PFVerboseDescription(invited->error());
  EXPECT_TRUE(invited->error()->isErrorWithDomainCode(LSKErrorDomain, 39)) << PFVerboseDescription(invited->error());

  // Nothing joined or left since: still the one pair change.
  EXPECT_EQ(heardPairChanges.size(), 1u);
}

}  // namespace
