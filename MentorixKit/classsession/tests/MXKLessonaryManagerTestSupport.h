#pragma once
// What the class-session hub's tests share: a catalog controller over a
// fresh folder with courses that have a teacher identity, a hub made the
// way the daemon makes it (its advertiser on a free port of a recording
// discovery backend, a fixed address, its event-log database in a folder of
// its own), and a delegate that records what the hub reports.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/tests/MXKDeviceConnectionTestSupport.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/classsession/MXKLessonaryManagerDelegate.h"
#include "MentorixKit/classsession/MXKSQLiteEventLogStore.h"
#include "MentorixKit/core/storage/MXKFileBackedObjectStore.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "platform/foundation/PFPath.h"
#include "platform/kestrix/KXTInProcessTransport.h"
#include "platform/kestrix/KXTRelayonServiceTransport.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformIPAddressProvider.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"
#include "platform/lessonarykit/LSKTimerPrimitives.h"
#include "platform/lessonarykit/discovery/testkit/LSKRecordingDiscoveryBackend.h"

namespace mxk_hub_test {

// A scripted device of `student` connected to the hub, locally or as a relay
// connection arrives (a task client of a relay transport).
inline std::shared_ptr<mxk_test::ScriptedDevice> connectScriptedDevice(MXKLessonaryManager& hub,
                                                                       const std::string& identifier,
                                                                       const std::string& student, bool overRelay,
                                                                       const PFValue::Dictionary& extra) {
  auto device = mxk_test::ScriptedDevice::make();
  device->properties = {{LSKDeviceIdentifierKey, PFValue(identifier)}, {LSKDeviceUserIdentifierKey, PFValue(student)}};
  for (auto& [key, value] : extra) device->properties[key] = value;
  std::shared_ptr<KXTInProcessTransport> teacherEnd, deviceEnd;
  KXTInProcessTransport::makePair(&teacherEnd, &deviceEnd);
  device->server()->connectWithClientTransport(deviceEnd);
  if (overRelay) {
    auto metadata =
        std::make_shared<KXTRelayonServiceConnectionMetadata>("teacher@example.com", "relay-1", "", PFValue::Dictionary{});
    auto client = std::make_shared<KXTTaskClient>();
    client->connectWithTransport(
        std::make_shared<KXTRelayonServiceTransport>(std::make_shared<KXTRelayonServiceConnection>(metadata, teacherEnd)));
    hub.addDeviceConnectionTaskClient(client);
  } else {
    hub.addDeviceConnectionTransport(teacherEnd);
  }
  return device;
}

// Inside the home: the stores delete only what lies there.
inline std::string makeHubTestFolder() {
  std::string pattern = PFHomeDirectory() + "/hub-XXXXXX";
  const char* made = ::mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr);
  return pattern;
}

// Records the hub's reports as short lines ("add <pair>", "device <id>"...).
class RecordingHubDelegate : public MXKLessonaryManagerDelegate {
 public:
  std::vector<std::string> events;
  std::size_t count(const std::string& event) const {
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
  }
  void lessonaryManagerActiveCourseIdentifierDidChange(MXKLessonaryManager&) override { events.push_back("course"); }
  void lessonaryManagerDidAddActiveStudentDevicePair(MXKLessonaryManager&,
                                                     const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair) override {
    events.push_back("add " + pair->stringValue());
  }
  void lessonaryManagerDidRemoveActiveStudentDevicePair(
      MXKLessonaryManager&, const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair) override {
    events.push_back("remove " + pair->stringValue());
  }
  void lessonaryManagerDidAddNearbyStudentDevicePair(MXKLessonaryManager&,
                                                     const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair) override {
    events.push_back("nearby add " + pair->stringValue());
  }
  void lessonaryManagerDidRemoveNearbyStudentDevicePair(
      MXKLessonaryManager&, const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair) override {
    events.push_back("nearby remove " + pair->stringValue());
  }
  void lessonaryManagerDidUpdateDeviceWithIdentifier(MXKLessonaryManager&, const std::string& identifier) override {
    events.push_back("device " + identifier);
  }
  void lessonaryManagerDidRemoveDeviceWithIdentifier(MXKLessonaryManager&, const std::string& identifier) override {
    events.push_back("gone " + identifier);
  }
};

struct HubParts {
  std::string folder = makeHubTestFolder();
  std::shared_ptr<MXKCourseCatalogController> controller;
  std::shared_ptr<MXKLessonaryManager> hub;
  std::shared_ptr<RecordingHubDelegate> delegate = std::make_shared<RecordingHubDelegate>();
  std::shared_ptr<LSKRecordingDiscoveryBackend> backend = std::make_shared<LSKRecordingDiscoveryBackend>();
  // This computer's addresses as the hub's provider reads them (refresh() it after a change).
  std::shared_ptr<std::vector<std::string>> addresses =
      std::make_shared<std::vector<std::string>>(std::vector<std::string>{"10.0.0.5"});
  std::shared_ptr<LSKCurrentPlatformIPAddressProvider> addressProvider;

  std::string eventLogPath() const { return folder + "/EventLogs/" + MXKSQLiteEventLogStore::kDatabaseFileName; }

  // A course of the catalog with its own teacher identity and these students.
  std::shared_ptr<MXKCourse> addCourse(const std::string& name, std::vector<std::string> students) {
    auto course = std::make_shared<MXKCourse>(controller->nextAvailableCourseIdentifier(),
                                              controller->newCourseLoggingPrefix());
    course->setCourseName(name);
    course->setStudentIdentifiers(std::move(students));
    course->setPrivateIdentity(
        MXKPrivateIdentity::freshPrivateIdentityWithMentorixIdentifier(controller->mentorixIdentifier().value_or("")));
    controller->upsertCourse(course);
    return controller->courseWithIdentifier(*course->courseIdentifier());
  }
  std::shared_ptr<MXKCourse> setStudents(const std::shared_ptr<MXKCourse>& course, std::vector<std::string> students) {
    auto changed = course->copy();
    changed->setStudentIdentifiers(std::move(students));
    controller->upsertCourse(changed);
    return controller->courseWithIdentifier(*course->courseIdentifier());
  }
  void addStudent(const std::string& identifier) {
    auto student = std::make_shared<MXKStudent>(identifier);
    student->setModifiable(true);
    controller->upsertStudent(student);
  }
  // The course trusts this device certificate for the student.
  void trustCertificate(const std::shared_ptr<MXKCourse>& course, const std::string& student,
                        const LSKCertificate& certificate) {
    auto keychain = LSKKeychainProvider::sharedProvider().keychain();
    auto persistentID = keychain->addCertificateToAccessGroup(certificate, "com.vorel.lessonary");
    ASSERT_TRUE(persistentID.has_value());
    controller->addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(
        *persistentID, student, course->courseIdentifier());
  }
};

// No screen-blanked notifications: the screen counts as blanked.
inline MXKLessonaryManagerActivityConfiguration withoutScreen() {
  MXKLessonaryManagerActivityConfiguration activity;
  activity.screenBlankedNotifyName.clear();
  return activity;
}

// `activity` says how the hub learns about the screen and the process end.
// The configuration of a hub over the parts (any free port, the parts'
// discovery backend and addresses, "EventLogs.db" in the parts' folder).
inline MXKLessonaryManagerConfiguration hubConfiguration(HubParts& parts,
                                                         MXKLessonaryManagerActivityConfiguration activity = {}) {
  MXKLessonaryManagerConfiguration configuration(std::move(activity));
  configuration.localNetwork.portNumbers = {0};
  configuration.localNetwork.backend = parts.backend;
  configuration.localNetwork.timers = std::make_shared<LSKRunLoopTimerPrimitives>();
  parts.addressProvider = std::make_shared<LSKCurrentPlatformIPAddressProvider>(
      [addresses = parts.addresses] { return *addresses; }, std::make_shared<LSKRunLoopTimerPrimitives>(), 5.0);
  configuration.IPAddressProvider = parts.addressProvider;
  configuration.eventLogStore = std::make_shared<MXKSQLiteEventLogStore>(PFURL::fileURLWithPath(parts.eventLogPath()));
  return configuration;
}

// The parts' hub (anew, as for a daemon started again) over their catalog controller.
inline void startHub(HubParts& parts, MXKLessonaryManagerConfiguration configuration) {
  parts.hub = std::make_shared<MXKLessonaryManager>(parts.controller, std::move(configuration));
  parts.controller->setDelegate(parts.hub);
  parts.hub->setDelegate(parts.delegate);
}

inline HubParts makeHub(MXKLessonaryManagerActivityConfiguration activity = {}) {
  HubParts parts;
  parts.controller = std::make_shared<MXKCourseCatalogController>(
      std::make_shared<MXKFileBackedObjectStore>(PFURL::fileURLWithPath(parts.folder + "/Catalogs", true)));
  startHub(parts, hubConfiguration(parts, std::move(activity)));
  return parts;
}

}  // namespace mxk_hub_test
