#pragma once
// The fixture of tests that run a class of simulated student devices against
// this process's real daemon (the daemon objects in process, in the test
// binary's fresh home, their class served over loopback TLS).
//
// A test derives from it, names how its app reaches the daemon (the
// constructor's AppConnection), then in its body or SetUp:
//   enrollClass(plan)        a class of the daemon's catalog with a teacher
//                            identity and the plan's students, whose simulated
//                            devices (homes under the home folder) are enrolled
//                            and trusted;
//   activateClass() / activateClassThroughApp()
//                            the class made active on the hub, or through the
//                            app's daemon proxy;
//   joinClass()              every device a pair of the active class (local
//                            devices over TLS, relay ones handed over as the
//                            relay hands them).
// Time: `clock` is a manual clock for the test's life; the daemon's timers run
// on it. Waits: waitFor(condition) is the one bounded wait; a test that counts
// the daemon's coalesced change notifications waits with waitWhileNotifying.
// Tear-down leaves the shared daemon as the next test expects it: no devices,
// no active class, and no change notification pending on this test's clock.
//
// The devices themselves, and the enrolment and join steps for tests that make
// their own hub, are in MXKClassRoadStudent.h, the course in MXKTestCourse.h;
// the daemon's one class-session configuration of the binary in
// MXKDaemonTestConfiguration.h (call it from a static initialiser of the test
// file).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/testing/MXKClassRoadStudent.h"
#include "MentorixKit/testing/MXKTestCourse.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTUnixSocketListener.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformMentorixdTransportProvider.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"

class MXKDaemonClassRoad : public ::testing::Test {
 protected:
  // How the test's app reaches the daemon.
  enum class AppConnection {
    none,         // the test makes its own clients
    inProcess,    // a proxy over the in-process transport pair
    adminSocket,  // a proxy over the daemon's Unix socket, as the app dials it
  };

  // One student's device in a class.
  struct DevicePlan {
    LSKSimulatedDevice::Configuration configuration;
    bool overRelay = false;
  };
  struct ClassPlan {
    // The devices' homes are "<folder>/device-<n>-<class>" in the home folder.
    std::string folder;
    std::string courseName;
    std::vector<DevicePlan> devices;
    // Students of the class without a device, by base name.
    std::vector<std::string> deviceLessStudents;
    // A device over the relay is vouched for by the relay; a class may
    // trust its certificate all the same.
    bool trustRelayDevices = false;
    // The catalog record of each student (devices' first), or none.
    std::function<std::shared_ptr<MXKStudent>(const std::string& identifier, std::size_t index)> studentRecord;
  };

  explicit MXKDaemonClassRoad(AppConnection connection = AppConnection::adminSocket) : connection_(connection) {}

  // The devices of profiles 0 to count - 1, all local.
  static std::vector<DevicePlan> devicesOfProfiles(std::size_t count) {
    std::vector<DevicePlan> devices(count);
    for (std::size_t index = 0; index < count; ++index)
      devices[index].configuration.profile = LSKSimulatedDeviceProfile::profileForIndex(index);
    return devices;
  }

  // The primitives the daemon's code runs on in this test.
  virtual std::shared_ptr<MXKPrimitives> makePrimitives() { return std::make_shared<MXKConcretePrimitives>(); }

  void SetUp() override {
    MXK::setUpWithPrimitives(makePrimitives());
    daemon = MXKDaemon::sharedDaemon();
    // This test counts the daemon's coalesced change notifications: a flush
    // an earlier test left pending (on the real clock) would go out in the
    // middle of this one's changes.
    auto notifier = std::dynamic_pointer_cast<MXKLessonaryManagerNotifierDelegate>(hub()->delegate());
    ASSERT_NE(notifier, nullptr);
    ASSERT_FALSE(notifier->hasPendingChangeNotification()) << "an earlier test left a change notification pending";
    if (connection_ == AppConnection::none) return;
    if (connection_ == AppConnection::adminSocket) {
      const std::string path = LSKCurrentPlatformMentorixdTransportProvider::socketPath();
      ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
      PFErrorRef error;
      listener = KXTUnixSocketListener::listenAtPath(
          path, [this](std::shared_ptr<KXTRemoteTransport> transport) { daemon->connectAdminTransport(transport); },
          &error);
      ASSERT_NE(listener, nullptr) << PFVerboseDescription(error);
    }
    proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt,
                                                                          connection_ == AppConnection::inProcess);
    ASSERT_TRUE(waitFor([&] { return proxy->currentStateName() == "Connected"; }));
  }
  void TearDown() override {
    for (auto& student : students) student.disconnect();
    if (proxy) {
      perform(std::make_shared<MXKSetActiveControlGroupRequest>());
    } else {
      PFErrorRef ignored;
      EXPECT_TRUE(hub()->setActiveCourseIdentifier(nullptr, &ignored));
    }
    EXPECT_TRUE(waitFor([&] { return hub()->connectionManagers().empty(); }));
    // The class's end is told before this test's clock goes: a flush left
    // pending on it would never come for the daemon's next test.
    auto notifier = std::dynamic_pointer_cast<MXKLessonaryManagerNotifierDelegate>(hub()->delegate());
    clock.advance(0.2);
    EXPECT_TRUE(waitFor([&] { return !notifier->hasPendingChangeNotification(); }));
    if (listener) listener->invalidate();
  }

  std::shared_ptr<MXKLessonaryManager> hub() const { return daemon->lessonaryManager(); }
  bool waitFor(const std::function<bool()>& condition) { return PFRunMainLoopUntil(condition); }
  // Waits for `condition` while the daemon's change notifications, which
  // are coalesced on this test's clock, go out: each round lets everything
  // in hand run, then moves the clock past the coalescing delay. Bounded by
  // the rounds (75 s of the test's clock) and each round by the one bound.
  bool waitWhileNotifying(const std::function<bool()>& condition) {
    for (int round = 0; round < 300; ++round) {
      if (!PFRunMainLoopUntilIdle()) return condition();
      if (condition()) return true;
      clock.advance(0.25);
    }
    return condition();
  }
  KXTRemoteTaskOperationRef start(std::shared_ptr<KXTTaskRequest> request) {
    auto operation = proxy->operationForRequest(std::move(request));
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    return operation;
  }
  KXTRemoteTaskOperationRef perform(std::shared_ptr<KXTTaskRequest> request) {
    auto operation = start(std::move(request));
    EXPECT_TRUE(waitFor([&] { return operation->isFinished(); }));
    return operation;
  }

  // A class of the daemon's catalog with a teacher identity and the plan's
  // students, whose devices are enrolled with the class's teacher
  // certificate; the daemon trusts the devices' certificates (a relay
  // device's only when the plan says so).
  void enrollClass(const ClassPlan& plan) {
    auto controller = daemon->courseCatalogController();
    std::vector<std::string> bases;
    for (const auto& device : plan.devices) bases.push_back(device.configuration.profile.userBaseIdentifier);
    bases.insert(bases.end(), plan.deviceLessStudents.begin(), plan.deviceLessStudents.end());
    courseIdentifier = mxk_addCourseWithTeacherIdentity(*controller, plan.courseName, bases);
    const std::string suffix = "/" + courseIdentifier->stringValue();
    for (std::size_t index = 0; index < plan.devices.size(); ++index) {
      const auto& configuration = plan.devices[index].configuration;
      auto device = LSKSimulatedDevice::deviceWithHome(
          PFPathByAppendingComponent(PFHomeDirectory(), plan.folder + "/device-" + std::to_string(index + 1) + "-" +
                                                            courseIdentifier->stringValue()),
          configuration);
      ASSERT_TRUE(device.ok());
      MXKClassRoadStudent student;
      student.device = device.value();
      student.studentIdentifier = bases[index] + suffix;
      student.overRelay = plan.devices[index].overRelay;
      students.push_back(std::move(student));
    }
    if (plan.studentRecord)
      for (std::size_t index = 0; index < bases.size(); ++index)
        if (auto record = plan.studentRecord(bases[index] + suffix, index)) controller->upsertStudent(record);
    teacher = controller->credentialAccessSessionForCourseWithIdentifier(courseIdentifier)->mentorixActiveIdentity();
    ASSERT_NE(teacher, nullptr);
    for (const auto& student : students)
      ASSERT_TRUE(mxk_enrollSimulatedDevice(*controller, courseIdentifier, *student.device, student.studentIdentifier,
                                            !student.overRelay || plan.trustRelayDevices))
          << student.studentIdentifier;
  }

  // The class made active as the app makes it, through the daemon proxy.
  void activateClassThroughApp() {
    auto activate = std::make_shared<MXKSetActiveControlGroupRequest>();
    activate->setGroupIdentifier(courseIdentifier);
    ASSERT_EQ(perform(activate)->error(), nullptr);
  }
  // The class made active on the daemon's hub itself.
  void activateClass() {
    PFErrorRef error;
    ASSERT_TRUE(hub()->setActiveCourseIdentifier(courseIdentifier, &error)) << PFVerboseDescription(error);
  }

  // The local devices dial the active class's port over mutual TLS; a relay
  // device's connection is handed to the class the way the relay handshake
  // hands an accepted one over (a relay transport on the teacher's side).
  // Returns once every device is a pair of the class.
  void joinClass() {
    auto hub = this->hub();
    std::optional<LSKClassAddress> address;
    ASSERT_TRUE(waitFor([&] { return (address = mxk_localClassAddress(*hub)).has_value(); }));
    for (auto& student : students) student.join(*hub, *address);
    ASSERT_TRUE(waitFor([&] {
      return hub->studentDevicePairsForCourseWithIdentifier(*courseIdentifier).size() == students.size();
    }));
  }

  PFScopedManualClock clock;
  std::shared_ptr<MXKDaemon> daemon;
  std::shared_ptr<KXTUnixSocketListener> listener;
  std::shared_ptr<MXKMentorixDaemonProxy> proxy;
  FWFControlGroupIdentifierRef courseIdentifier;
  std::shared_ptr<LSKIdentity> teacher;
  std::vector<MXKClassRoadStudent> students;

 private:
  AppConnection connection_;
};
