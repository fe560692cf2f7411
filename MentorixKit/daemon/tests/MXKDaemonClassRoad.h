#pragma once
// The fixture of tests that run a class of simulated student devices
// against this process's daemon: the app's daemon proxy (over the daemon's
// Unix socket, or in process), a class of the daemon's catalog with a
// teacher identity and enrolled students, the devices joining it over
// local-network TLS or through the relay, and a tear-down that leaves the
// shared daemon as the next test expects it: no devices, no class, and no
// change notification pending on this test's clock.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "MentorixKit/daemon/tests/MXKClassRoadStudent.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTInProcessTransport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRelayonServiceTransport.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTUnixSocketListener.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformMentorixdTransportProvider.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceConnection.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceTransports.h"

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
  // Runs the main loop while the daemon's change notifications (coalesced
  // on this test's clock) go out.
  bool waitWhileNotifying(const std::function<bool()>& condition) {
    for (int round = 0; round < 300; ++round) {
      if (condition()) return true;
      clock.advance(0.25);
      PFRunMainLoopUntil(condition, 0.1);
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
    auto course = std::make_shared<MXKCourse>(controller->nextAvailableCourseIdentifier(),
                                              controller->newCourseLoggingPrefix());
    courseIdentifier = course->courseIdentifier();
    std::vector<std::string> identifiers;
    for (std::size_t index = 0; index < plan.devices.size(); ++index) {
      const auto& configuration = plan.devices[index].configuration;
      auto device = LSKSimulatedDevice::deviceWithHome(
          PFPathByAppendingComponent(PFHomeDirectory(), plan.folder + "/device-" + std::to_string(index + 1) + "-" +
                                                            courseIdentifier->stringValue()),
          configuration);
      ASSERT_TRUE(device.ok());
      MXKClassRoadStudent student;
      student.device = device.value();
      student.studentIdentifier = configuration.profile.userBaseIdentifier + "/" + courseIdentifier->stringValue();
      student.overRelay = plan.devices[index].overRelay;
      identifiers.push_back(student.studentIdentifier);
      students.push_back(std::move(student));
    }
    for (const auto& name : plan.deviceLessStudents) identifiers.push_back(name + "/" + courseIdentifier->stringValue());
    if (plan.studentRecord)
      for (std::size_t index = 0; index < identifiers.size(); ++index)
        if (auto record = plan.studentRecord(identifiers[index], index)) controller->upsertStudent(record);
    course->setCourseName(plan.courseName);
    course->setStudentIdentifiers(identifiers);
    course->setPrivateIdentity(
        MXKPrivateIdentity::freshPrivateIdentityWithMentorixIdentifier(controller->mentorixIdentifier().value_or("")));
    controller->upsertCourse(course);
    teacher = controller->credentialAccessSessionForCourseWithIdentifier(courseIdentifier)->mentorixActiveIdentity();
    ASSERT_NE(teacher, nullptr);
    auto keychain = LSKKeychainProvider::sharedProvider().keychain();
    for (const auto& student : students) {
      ASSERT_TRUE(student.device->enrollInCourse(courseIdentifier, student.studentIdentifier,
                                                 {teacher->certificate()->dataRepresentation()}));
      if (student.overRelay && !plan.trustRelayDevices) continue;
      auto persistentID =
          keychain->addCertificateToAccessGroup(*student.device->identity()->certificate(), "com.vorel.lessonary");
      ASSERT_TRUE(persistentID.has_value());
      controller->addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(
          *persistentID, student.studentIdentifier, courseIdentifier);
    }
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
    ASSERT_TRUE(waitFor([&] {
      const auto& services = hub->localNetworkAdvertiser()->netServices();
      return !services.empty() && services.front()->port() > 0;
    }));
    const LSKClassAddress address{"127.0.0.1",
                                  static_cast<std::uint16_t>(hub->localNetworkAdvertiser()->netServices().front()->port())};
    for (auto& student : students) {
      if (!student.overRelay) {
        student.link =
            std::make_shared<LSKSimulatedDeviceConnection>(student.device, std::make_shared<LSKFixedClassLocator>(address));
        student.link->start();
        continue;
      }
      std::shared_ptr<KXTInProcessTransport> teacherEnd, deviceEnd;
      KXTInProcessTransport::makePair(&teacherEnd, &deviceEnd);
      student.device->serveConnection(deviceEnd);
      auto metadata = std::make_shared<KXTRelayonServiceConnectionMetadata>("teacher@school.example", "relay-1", "",
                                                                            PFValue::Dictionary{});
      student.relayClient = std::make_shared<KXTTaskClient>();
      student.relayClient->connectWithTransport(std::make_shared<KXTRelayonServiceTransport>(
          std::make_shared<KXTRelayonServiceConnection>(metadata, teacherEnd)));
      hub->addDeviceConnectionTaskClient(student.relayClient);
    }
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
