// The class members controller: members from students, pairs and devices,
// their reuse, name disambiguation and shared links; first against a fake
// daemon, then against the real class-session hub with scripted devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKFetchSharedLinksResultObject.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/classsession/tests/MXKLessonaryManagerTestSupport.h"
#include "MentorixKit/client/MXKClassMembersController.h"
#include "MentorixKit/client/MXKScreenshotStream.h"
#include "MentorixKit/client/MXKScreenshotStreamManager.h"
#include "MentorixKit/client/MXKSmartStudentGroup.h"
#include "MentorixKit/client/tests/MXKClientTestSupport.h"
#include "MentorixKit/core/graphics/MXKCGImageUtilities.h"
#include "MentorixKit/core/primitives/MXKNoOpImage.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "MentorixKit/protocol/tests/MXKDaemonTestPrimitives.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/lessonarykit/LSKDataAdditions.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsRequest.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchScreenshotRequest.h"
#include "platform/lessonarykit/requests/LSKFetchScreenshotResultObject.h"
#include "platform/lessonarykit/student/LSKSimulatedScreenshot.h"

namespace class_members_controller_test {

using mxk_client_test::FakeDaemon;
using mxk_client_test::FakeTask;

// The identifier is built once and shared by pointer, so links, requests and the controller under
// test all name the same course. Building it on each call would give a fresh UUID, and so another
// course, every time.
FWFControlGroupIdentifierRef theCourse() {
  static const auto identifier = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 9);
  return identifier;
}

// Sets only the identifier and the two names. The identifier is passed by the caller and must
// match the key the student is stored under, because members are looked up by it later.
std::shared_ptr<MXKStudent> namedStudent(const std::string& identifier, const std::string& given,
                                         const std::string& family) {
  auto student = std::make_shared<MXKStudent>(identifier);
  student->setGivenName(given);
  student->setFamilyName(family);
  return student;
}

// A daemon with students, pairs, devices and links the test changes.
struct ScriptedClass {
  // The handlers installed by the constructor capture `this`, so the object must stay where it was
  // built for as long as requests can arrive. A copy would share this daemon, whose handlers would
  // go on reading the fields of the first object.
  std::shared_ptr<FakeDaemon> daemon = FakeDaemon::make();
  // Changing one of these fields sends nothing by itself. A test edits the field first and then
  // posts the matching notification; the handlers read the field when the request arrives, so the
  // answer shows the edited state.
  std::map<std::string, std::shared_ptr<MXKStudent>> students;
  std::vector<MXKStudentDevicePairIdentifierRef> pairs;
  std::map<std::string, MXKDeviceRef> devices;
  std::vector<MXKSharedLinkRef> links;

  ScriptedClass() {
    daemon->handlers["MXKFetchStudentsRequest"] = [this](FakeTask& task) {
      auto result = std::make_shared<MXKFetchStudentsResultObject>();
      result->setStudentsByIdentifier(students);
      task.endOperationWithResultObject(result);
    };
    daemon->handlers["MXKFetchStudentDevicePairsRequest"] = [this](FakeTask& task) {
      auto result = std::make_shared<MXKFetchStudentDevicePairsResultObject>();
      result->setStudentDeviceIdentifiers(pairs);
      task.endOperationWithResultObject(result);
    };
    // With no identifier list in the request, all devices are returned. With a list, only the
    // devices named in it are, and unknown names are left out without an error: for d1 and d2 on
    // file, a request for d2 and d9 gives just d2, and a list that is present but empty gives
    // none.
    daemon->handlers["MXKFetchDevicesRequest"] = [this](FakeTask& task) {
      auto request = task.requestAs<MXKFetchDevicesRequest>();
      std::vector<MXKDeviceRef> answer;
      for (const auto& [identifier, device] : devices)
        if (!request->deviceIdentifiers() ||
            std::find(request->deviceIdentifiers()->begin(), request->deviceIdentifiers()->end(), identifier) !=
                request->deviceIdentifiers()->end())
          answer.push_back(device);
      auto result = std::make_shared<MXKFetchDevicesResultObject>();
      result->setConnectedDevices(std::move(answer));
      task.endOperationWithResultObject(result);
    };
    // The links of all students go back in one answer, so sorting them by student is left to the
    // controller.
    daemon->handlers["MXKFetchSharedLinksRequest"] = [this](FakeTask& task) {
      auto result = std::make_shared<MXKFetchSharedLinksResultObject>();
      result->setLinks(links);
      task.endOperationWithResultObject(result);
    };
  }
  // Makes a new record and puts it in place of an earlier one with the same identifier. That is
  // how a test changes a device: addDevice("d2", 3) replaces the d2 record that had lock state 1,
  // while screen state and battery level stay as before.
  void addDevice(const std::string& identifier, std::int64_t lockState = 1) {
    auto device = std::make_shared<MXKDevice>(identifier);
    device->setLockState(lockState);
    device->setScreenState(1);
    device->setBatteryLevel(0.9);
    devices[identifier] = device;
  }
  // The notification carries no pairs. The new list can only reach the controller through a fetch
  // that the handler above answers, so `pairs` must be changed before this call.
  void pairsChanged() { daemon->post(MXKActiveStudentDevicePairsDidChangeNotificationName); }
  // Sends identifiers only; the lock state and the other properties travel in the answer to the
  // device fetch. The removed list is present but empty, so this helper can announce updates and
  // not departures.
  void devicesChanged(std::vector<std::string> updated) {
    PFValue::Array list;
    for (auto& identifier : updated) list.push_back(PFValue(identifier));
    daemon->post(MXKConnectedDevicesDidChangeNotificationName,
                 {{MXKUpdatedDeviceIdentifiersUserInfoKey, PFValue(list)},
                  {MXKRemovedDeviceIdentifiersUserInfoKey, PFValue(PFValue::Array{})}});
  }
};

// Makes a new pair identifier for the lookup, so a match depends on its contents and not on the
// pointer. Passing std::nullopt asks for the student's member without a device, which is a
// different key from the same student with one.
MXKClassMemberRef memberOf(const MXKClassMembersController& controller, const std::string& student,
                           std::optional<std::string> device) {
  return controller.classMemberForStudentDevicePairIdentifier(MXKStudentDevicePairIdentifier(student, std::move(device)));
}

using ClassMembersControllerTest = mxk_client_test::ClientTest;

// The phases build on each other: each starts from the pairs, devices and members the last one
// left. Reuse is proved by comparing member pointers, so the locals annAlone and annSecond matter
// as much as the list sizes.
TEST_F(ClassMembersControllerTest, MembersFollowPairsAndAreReused) {
  ScriptedClass scripted;
  // The given names differ on purpose. A disambiguation mark seen later can then only come from
  // one student being a member twice.
  scripted.students = {{"s1", namedStudent("s1", "Ann", "Lee")}, {"s2", namedStudent("s2", "Bo", "Kay")}};
  auto proxy = scripted.daemon->connectProxy();
  auto controller = MXKClassMembersController::initWithDaemonProxyCourseIdentifier(proxy, theCourse());
  // The list is filled from the daemon's answers after the controller is created, so it has to be
  // waited for.
  ASSERT_TRUE(runUntil([&] { return controller->classMembers().size() == 2; }));
  auto annAlone = memberOf(*controller, "s1", std::nullopt);
  ASSERT_NE(annAlone, nullptr) << "a student without a device is one device-less member";
  EXPECT_FALSE(annAlone->isOnline());

  // Ann's first device: the same member object takes the pair.
  scripted.addDevice("d1");
  // Device and pair are both on file before either notification goes out, because the fake answers
  // from whatever the fields hold at that moment.
  scripted.pairs = {std::make_shared<MXKStudentDevicePairIdentifier>("s1", "d1")};
  scripted.devicesChanged({"d1"});
  scripted.pairsChanged();
  ASSERT_TRUE(runUntil([&] { return memberOf(*controller, "s1", "d1") != nullptr; }));
  // Pointer equality is the point here: code that already holds Ann's device-less member sees it
  // gain a device, with no new object to find.
  EXPECT_EQ(memberOf(*controller, "s1", "d1"), annAlone);
  // The pair and the device record come from separate requests, so the member can have its pair
  // before its device state is known. Being online therefore gets a wait of its own.
  ASSERT_TRUE(runUntil([&] { return annAlone->isOnline(); }));

  // A second device: a new member; the first keeps its pair.
  scripted.addDevice("d2");
  scripted.pairs.push_back(std::make_shared<MXKStudentDevicePairIdentifier>("s1", "d2"));
  scripted.devicesChanged({"d2"});
  scripted.pairsChanged();
  // Three members for two students: Ann with d1, Ann with d2, and Bo without a device.
  ASSERT_TRUE(runUntil([&] { return controller->classMembers().size() == 3; }));
  auto annSecond = memberOf(*controller, "s1", "d2");
  ASSERT_NE(annSecond, nullptr);
  EXPECT_NE(annSecond, annAlone);
  // Ann's given name is unique, but she is a member twice: both are marked.
  EXPECT_TRUE(annAlone->nameNeedsDisambiguation());
  EXPECT_TRUE(annSecond->nameNeedsDisambiguation());
  EXPECT_FALSE(memberOf(*controller, "s2", std::nullopt)->nameNeedsDisambiguation());

  // The same pairs in another order: no rebuild, no change announced.
  int changes = 0;
  // An observer can be called before and after a change. Adding !c.isPrior counts only the calls
  // after it, so one change is not counted twice.
  auto token = controller->addObserver("classMembers", 0, [&](const PFKeyValueChange& c) { changes += !c.isPrior; });
  std::reverse(scripted.pairs.begin(), scripted.pairs.end());
  scripted.pairsChanged();
  // When nothing is supposed to happen there is no condition to wait for. The barrier on the proxy
  // takes the place of that wait before the count is read.
  barrier(proxy);
  EXPECT_EQ(changes, 0);

  // A device change for a device without a member changes nothing; one for a member reaches it.
  scripted.addDevice("stray");
  // No pair names this device, so no member can take the change. It is posted ahead of the d2
  // change, and the wait below is for the later of the two.
  scripted.devicesChanged({"stray"});
  // Replaces the d2 record with one whose lock state is 3 instead of 1, the single difference the
  // member has to pick up.
  scripted.addDevice("d2", 3);
  scripted.devicesChanged({"d2"});
  ASSERT_TRUE(runUntil([&] { return annSecond->lockState() == 3; }));
  EXPECT_EQ(changes, 0) << "device changes do not rebuild the list";

  // Ann's second device leaves: the member waits in the pool, device-less,
  // and comes back when the pair does.
  scripted.pairs = {std::make_shared<MXKStudentDevicePairIdentifier>("s1", "d1")};
  scripted.pairsChanged();
  ASSERT_TRUE(runUntil([&] { return controller->classMembers().size() == 2; }));
  EXPECT_FALSE(annSecond->deviceIdentifier().has_value());
  EXPECT_FALSE(annSecond->isOnline());
  // The pool holds one entry because annSecond still keeps the object alive; the pool alone would
  // not, as the end of this test shows.
  EXPECT_EQ(controller->reusePoolCount(), 1u);
  // The pair is a new object with the same contents as before, so the pooled member has to be
  // found by its identifiers.
  scripted.pairs.push_back(std::make_shared<MXKStudentDevicePairIdentifier>("s1", "d2"));
  scripted.pairsChanged();
  ASSERT_TRUE(runUntil([&] { return controller->classMembers().size() == 3; }));
  EXPECT_EQ(memberOf(*controller, "s1", "d2"), annSecond);

  // Pooled members are held weakly.
  scripted.pairs = {};
  scripted.pairsChanged();
  ASSERT_TRUE(runUntil([&] { return controller->classMembers().size() == 2; }));
  // The weak pointer watches the object without keeping it alive. If it expires as soon as the
  // last local reference goes, neither the pool nor the member list was holding it, so annSecond
  // is also not the member that stayed in the list for Ann.
  std::weak_ptr<MXKClassMember> weakSecond = annSecond;
  annSecond.reset();
  EXPECT_TRUE(weakSecond.expired());
}

TEST_F(ClassMembersControllerTest, SameGivenNamesAndSharedLinks) {
  ScriptedClass scripted;
  // s1 and s2 share a given name and differ in family name, while s3 has a given name of her own.
  // This covers the mark caused by two students, where the test above covers one student with two
  // devices.
  scripted.students = {{"s1", namedStudent("s1", "Sam", "Lee")},
                       {"s2", namedStudent("s2", "Sam", "Kay")},
                       {"s3", namedStudent("s3", "Uma", "Ray")}};
  // Each link gets a fresh UUID, so the two links for s1 are separate links although student,
  // title and address are equal.
  auto linkOf = [](const std::string& student) {
    return std::make_shared<MXKSharedLink>(PFUUID::UUID(), theCourse(), student, PFDate(0), "Page", "Page",
                                           MXKSharedLinkFileTypeURL, PFURL::URLWithString("https://example.org/"),
                                           std::nullopt, false, std::nullopt);
  };
  scripted.links = {linkOf("s1"), linkOf("s1"), linkOf("s3")};
  auto proxy = scripted.daemon->connectProxy();
  auto controller = MXKClassMembersController::initWithDaemonProxyCourseIdentifier(proxy, theCourse());
  // Links and members are answered by different requests, so a full member list does not mean the
  // links are there. Waiting for the links of both s1 and s3 covers both.
  ASSERT_TRUE(runUntil([&] {
    auto member = memberOf(*controller, "s1", std::nullopt);
    return member && member->sharedLinks() && memberOf(*controller, "s3", std::nullopt)->sharedLinks();
  }));
  EXPECT_TRUE(memberOf(*controller, "s1", std::nullopt)->nameNeedsDisambiguation());
  EXPECT_TRUE(memberOf(*controller, "s2", std::nullopt)->nameNeedsDisambiguation());
  EXPECT_FALSE(memberOf(*controller, "s3", std::nullopt)->nameNeedsDisambiguation());
  // The three links are divided by student: two for s1, none for s2, one for s3. A student without
  // links has no value at all, not an empty list, and callers must check before reading the size.
  EXPECT_EQ(memberOf(*controller, "s1", std::nullopt)->sharedLinks()->size(), 2u);
  EXPECT_FALSE(memberOf(*controller, "s2", std::nullopt)->sharedLinks().has_value());

  // A student who leaves the class: the member lives on while somebody holds it.
  auto uma = memberOf(*controller, "s3", std::nullopt);
  scripted.students.erase("s3");
  scripted.daemon->post(MXKStudentsDidChangeNotificationName);
  ASSERT_TRUE(runUntil([&] { return controller->classMembers().size() == 2; }));
  EXPECT_EQ(uma->studentIdentifier(), "s3");
  // The returning student is a new MXKStudent object with the old identifier, so the pooled member
  // is matched by identifier and not by student object.
  scripted.students["s3"] = namedStudent("s3", "Uma", "Ray");
  scripted.daemon->post(MXKStudentsDidChangeNotificationName);
  ASSERT_TRUE(runUntil([&] { return controller->classMembers().size() == 3; }));
  EXPECT_EQ(memberOf(*controller, "s3", std::nullopt), uma) << "handed back from the pool";
}

// --- Against the class-session hub --------------------------------------

// Serves the app's requests from a real hub and catalog; tells the app of
// the hub's changes the way the daemon's notifier does.
class HubBackedDaemon : public MXKLessonaryManagerDelegate {
 public:
  // The handlers capture `this`, so this object has to outlive the requests. The fixture's
  // `backed` member sees to that, since it is released only after TearDown has run.
  std::shared_ptr<FakeDaemon> daemon = FakeDaemon::make();
  std::shared_ptr<MXKLessonaryManager> hub;
  // Counted when the request arrives, before the hub has done any work. A higher count therefore
  // does not mean that the picture has reached the app.
  std::size_t screenshotFetches = 0;
  // The clock's time when the device's last screen went back to the app.
  double lastScreenshotAnswerTime = 0;

  // Student, pair and device lists are read from the hub and answered at once. Application and
  // screenshot requests become hub operations instead, and their tasks are ended later, when the
  // operation finishes.
  explicit HubBackedDaemon(std::shared_ptr<MXKLessonaryManager> manager) : hub(std::move(manager)) {
    daemon->handlers["MXKFetchStudentsRequest"] = [this](FakeTask& task) {
      auto request = task.requestAs<MXKFetchStudentsRequest>();
      PFErrorRef error;
      // A missing result is a failure and goes back as the hub's error. A course without students
      // is not a failure and gives an empty map.
      auto students = hub->studentsForCourseWithIdentifier(*request->courseIdentifier(), &error);
      if (!students) return task.endOperationWithError(error);
      // The hub returns a list while the result object takes a map by identifier. Should an
      // identifier occur twice, the later student would take the place of the earlier one.
      std::map<std::string, std::shared_ptr<MXKStudent>> byIdentifier;
      for (const auto& student : *students) byIdentifier[student->studentIdentifier()] = student;
      auto result = std::make_shared<MXKFetchStudentsResultObject>();
      result->setStudentsByIdentifier(std::move(byIdentifier));
      task.endOperationWithResultObject(result);
    };
    daemon->handlers["MXKFetchStudentDevicePairsRequest"] = [this](FakeTask& task) {
      auto request = task.requestAs<MXKFetchStudentDevicePairsRequest>();
      auto result = std::make_shared<MXKFetchStudentDevicePairsResultObject>();
      result->setStudentDeviceIdentifiers(hub->studentDevicePairsForCourseWithIdentifier(*request->courseIdentifier()));
      task.endOperationWithResultObject(result);
    };
    daemon->handlers["MXKFetchDevicesRequest"] = [this](FakeTask& task) {
      auto request = task.requestAs<MXKFetchDevicesRequest>();
      std::vector<MXKDeviceRef> devices;
      for (const auto& device : hub->connectedDevices()) {
        const auto& wanted = request->deviceIdentifiers();
        if (!wanted || std::find(wanted->begin(), wanted->end(), device->identifier().value_or("")) != wanted->end())
          devices.push_back(device);
      }
      auto result = std::make_shared<MXKFetchDevicesResultObject>();
      result->setConnectedDevices(std::move(devices));
      task.endOperationWithResultObject(result);
    };
    // Links play no part in the hub test. The request still gets a successful answer with no links
    // set, so it does not stay open.
    daemon->handlers["MXKFetchSharedLinksRequest"] = [](FakeTask& task) {
      task.endOperationWithResultObject(std::make_shared<MXKFetchSharedLinksResultObject>());
    };
    // The table is keyed by the name of the inner request, but the task carries the wrapper that
    // adds the device. The handler takes the wrapper apart and gives the hub the inner request and
    // the device identifier separately.
    daemon->deviceHandlers["LSKFetchApplicationsRequest"] = [this](FakeTask& task) {
      auto deviceRequest = std::dynamic_pointer_cast<MXKRemoteDeviceRequest>(task.request());
      auto operation = hub->taskOperationToPerformRequestOnDeviceWithIdentifier(deviceRequest->remoteRequest(),
                                                                               deviceRequest->deviceIdentifier().value_or(""));
      // The handler returns before the operation is done, and `task` is only a reference. The
      // shared pointer captured below keeps the task alive until it can be ended.
      auto served = task.sharedAs<FakeTask>();
      operation->addTargetSelectorForOperationEvents(
          served,
          [served](const std::shared_ptr<KXTOperation>& finished) {
            // Returning after the error keeps the task from being ended twice: it ends with the
            // error or with the result, not with both.
            if (finished->error()) return served->endOperationWithError(finished->error());
            served->endOperationWithResultObject(finished->resultObject());
          },
          KXTOperationEventFinished);
      // Queued only after the finish handler is attached; the other way round, a quick operation
      // could end unnoticed and its task would never be answered.
      KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    };
    // Screenshots are addressed to a student and device pair, not to a device alone, so both the
    // wrapper type and the hub call differ from the application request above.
    daemon->deviceHandlers["LSKFetchScreenshotRequest"] = [this](FakeTask& task) {
      ++screenshotFetches;
      auto pairRequest = std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(task.request());
      auto operation = hub->taskOperationToPerformRequestOnStudentDevicePair(pairRequest->remoteRequest(),
                                                                            pairRequest->studentDevicePairIdentifier());
      auto served = task.sharedAs<FakeTask>();
      operation->addTargetSelectorForOperationEvents(
          served,
          [this, served](const std::shared_ptr<KXTOperation>& finished) {
            // Taken before the task is ended and on failure too, because the test measures the gap
            // between fetches from here. It uses the main run loop's time, which the test moves by
            // hand.
            lastScreenshotAnswerTime = PFRunLoop::main().now();
            if (finished->error()) return served->endOperationWithError(finished->error());
            served->endOperationWithResultObject(finished->resultObject());
          },
          KXTOperationEventFinished);
      KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    };
  }

  // Adding and removing a pair lead to the same notification without any content, as the app
  // learns the new list by fetching the pairs again.
  void lessonaryManagerDidAddActiveStudentDevicePair(MXKLessonaryManager&, const MXKStudentDevicePairIdentifierRef&) override {
    daemon->post(MXKActiveStudentDevicePairsDidChangeNotificationName);
  }
  void lessonaryManagerDidRemoveActiveStudentDevicePair(MXKLessonaryManager&,
                                                        const MXKStudentDevicePairIdentifierRef&) override {
    daemon->post(MXKActiveStudentDevicePairsDidChangeNotificationName);
  }
  // The identifier goes into the updated list and the removed list stays empty; the removal method
  // below does the reverse. Both keys are sent in both cases.
  void lessonaryManagerDidUpdateDeviceWithIdentifier(MXKLessonaryManager&, const std::string& identifier) override {
    daemon->post(MXKConnectedDevicesDidChangeNotificationName,
                 {{MXKUpdatedDeviceIdentifiersUserInfoKey, PFValue::array({PFValue(identifier)})},
                  {MXKRemovedDeviceIdentifiersUserInfoKey, PFValue(PFValue::Array{})}});
  }
  void lessonaryManagerDidRemoveDeviceWithIdentifier(MXKLessonaryManager&, const std::string& identifier) override {
    daemon->post(MXKConnectedDevicesDidChangeNotificationName,
                 {{MXKUpdatedDeviceIdentifiersUserInfoKey, PFValue(PFValue::Array{})},
                  {MXKRemovedDeviceIdentifiersUserInfoKey, PFValue::array({PFValue(identifier)})}});
  }
};

// Frames are kept in the order of arrival, empty ones included, so images.back() is the latest
// thing a watcher was told. One recorder may serve several streams, whose frames then share this
// list, and the stale flag is not recorded.
class RecordingFrames : public MXKScreenshotStreamDelegate {
 public:
  std::vector<std::shared_ptr<MXKImage>> images;
  void screenshotStreamDidGenerateScreenshotIsStale(MXKScreenshotStream&, const std::shared_ptr<MXKImage>& image,
                                                    bool) override {
    images.push_back(image);
  }
};

// SetUp builds the roster and course, puts the hub behind the fake daemon and makes the course
// active. Connecting the devices and the app side is left to the test, so it can choose the
// properties and answers of the devices.
class ClassMembersWithHubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    primitives = MXKTestPrimitives::install();
    parts = mxk_hub_test::makeHub(mxk_hub_test::withoutScreen());
    // Two students are called Sam. The test connects a device for only one of them, so the shared
    // name is checked between a member that is online and one that is not.
    for (const auto& [identifier, given, family] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"s-ann", "Ann", "Lee"}, {"s-sam", "Sam", "Kay"}, {"s-sam2", "Sam", "Ray"}}) {
      auto student = namedStudent(identifier, given, family);
      student->setModifiable(false);  // the names stay what the roster says
      parts.controller->upsertStudent(student);
    }
    course = parts.addCourse("Maths", {"s-ann", "s-sam", "s-sam2"});
    backed = std::make_shared<HubBackedDaemon>(parts.hub);
    // The delegate is set before the course becomes active, so changes from the activation onwards
    // are passed on to the app.
    parts.hub->setDelegate(backed);
    PFErrorRef error;
    ASSERT_TRUE(parts.hub->setActiveCourseIdentifier(course->courseIdentifier(), &error)) << PFVerboseDescription(error);
  }
  void TearDown() override {
    PFErrorRef ignored;
    // Passing nullptr ends the active course first, then the devices drop their connections, and
    // last the main loop runs until idle. Callbacks still waiting are thus handled while the
    // fixture's objects exist.
    EXPECT_TRUE(parts.hub->setActiveCourseIdentifier(nullptr, &ignored));
    for (const auto& device : devices) device->dropConnections();
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
  }
  // The device is also stored in the fixture, which keeps it alive and lets TearDown drop its
  // connections.
  std::shared_ptr<mxk_test::ScriptedDevice> connect(const std::string& identifier, const std::string& student,
                                                    PFValue::Dictionary properties) {
    auto device = mxk_hub_test::connectScriptedDevice(*parts.hub, identifier, student, false, properties);
    devices.push_back(device);
    return device;
  }
  bool waitFor(const std::function<bool()>& condition) { return PFRunMainLoopUntil(condition); }

  // Declared first, so it is constructed before the other members and destroyed after them.
  // Hand-moved time is then in force for as long as the hub and devices exist.
  PFScopedManualClock clock;
  std::shared_ptr<MXKTestPrimitives> primitives;
  mxk_hub_test::HubParts parts;
  std::shared_ptr<MXKCourse> course;
  std::shared_ptr<HubBackedDaemon> backed;
  std::vector<std::shared_ptr<mxk_test::ScriptedDevice>> devices;
};

// One long scenario: the members found at the start are used to the end, and later steps count on
// earlier ones. For instance, Sam's device is still locked with a low battery while the
// application groups are checked.
TEST_F(ClassMembersWithHubTest, ThreeStudentsTwoDevicesScreensAndSmartGroups) {
  // Both devices start from these same properties, including the name. The differences between
  // them come from the changes they post later.
  const PFValue::Dictionary tablet{{LSKDeviceLockStateKey, PFValue(1)},
                                   {LSKDeviceScreenStateKey, PFValue(1)},
                                   {LSKDevicePlatformKey, PFValue(1)},
                                   {LSKDeviceBatteryLevelKey, PFValue(0.8)},
                                   {LSKDeviceNameKey, PFValue("Ann's Slatex")}};
  auto annDevice = connect("d-ann", "s-ann", tablet);
  auto samDevice = connect("d-sam", "s-sam", tablet);
  // Made once and captured by the answer below, so screenshots from Ann's device carry the same
  // bytes and the shown image can be compared with this data.
  const PFData png = LSKSimulatedScreenshot::userPicturePNG("Ann Lee", "d-ann");
  // Both devices know their installed apps; Ann's answers with her screen.
  auto answerApps = [](mxk_test::ScriptedOperation& operation) {
    auto request = std::dynamic_pointer_cast<LSKFetchApplicationsRequest>(operation.request());
    LSKFetchApplicationsResultObject::ApplicationsByIdentifier records;
    for (const auto& identifier : request->bundleIdentifiers().value_or(std::vector<std::string>{})) {
      auto record = std::make_shared<LSKApplication>();
      record->setBundleIdentifier(identifier);
      record->setName(identifier == "com.vorel.notes" ? "Notes" : "Atlas");
      record->setShortVersionString("1.0");
      records[identifier] = record;
    }
    auto result = std::make_shared<LSKFetchApplicationsResultObject>();
    result->setApplicationsByIdentifier(std::move(records));
    operation.endOperationWithResultObject(result);
  };
  // Anything that is not an application request is answered with the picture, so a new kind of
  // request sent to this device would get a screenshot result unless it is handled before this
  // point.
  annDevice->answer = [png, answerApps](mxk_test::ScriptedOperation& operation) {
    if (std::dynamic_pointer_cast<LSKFetchApplicationsRequest>(operation.request())) return answerApps(operation);
    auto result = std::make_shared<LSKFetchScreenshotResultObject>();
    result->setScreenshotData(png);
    operation.endOperationWithResultObject(result);
  };
  // Other requests to Sam's device succeed without a result object.
  samDevice->answer = [answerApps](mxk_test::ScriptedOperation& operation) {
    if (std::dynamic_pointer_cast<LSKFetchApplicationsRequest>(operation.request())) return answerApps(operation);
    operation.endOperationWithResultObject(nullptr);
  };

  auto proxy = backed->daemon->connectProxy();
  auto controller = MXKClassMembersController::initWithDaemonProxyCourseIdentifier(proxy, course->courseIdentifier());
  auto onlineCount = [&] {
    std::size_t online = 0;
    for (const auto& member : controller->classMembers()) online += member->isOnline();
    return online;
  };
  // The size alone would not do, since a member can be listed before its device state has arrived.
  // Three members with two online is the settled state, as the second Sam has no device.
  ASSERT_TRUE(waitFor([&] { return controller->classMembers().size() == 3 && onlineCount() == 2; }))
      << controller->classMembers().size() << " members, " << onlineCount() << " online";
  auto ann = memberOf(*controller, "s-ann", "d-ann");
  auto sam = memberOf(*controller, "s-sam", "d-sam");
  auto sam2 = memberOf(*controller, "s-sam2", std::nullopt);
  ASSERT_TRUE(ann && sam && sam2);
  EXPECT_EQ(ann->deviceName(), "Ann's Slatex");
  EXPECT_FALSE(sam2->isOnline());
  // Two students share the given name "Sam".
  EXPECT_TRUE(sam->nameNeedsDisambiguation());
  EXPECT_TRUE(sam2->nameNeedsDisambiguation());
  EXPECT_FALSE(ann->nameNeedsDisambiguation());

  // Screens: two watchers, one fetch at 300x200, at most one every 0.7 s.
  auto frames = std::make_shared<RecordingFrames>();
  // Width and height are combined separately: 100x200 and 300x50 give max(100, 300) = 300 and
  // max(200, 50) = 200. The size asked for therefore belongs to neither watcher.
  auto tall = ann->screenshotStreamWithPreferredWidthPreferredHeightDelegate(100, 200, frames);
  auto wide = ann->screenshotStreamWithPreferredWidthPreferredHeightDelegate(300, 50, frames);
  // Empty frames are recorded too, so a list with entries is not enough; the latest frame must
  // hold an image.
  ASSERT_TRUE(waitFor([&] { return !frames->images.empty() && frames->images.back() != nullptr; }));
  auto image = std::dynamic_pointer_cast<MXKNoOpImage>(frames->images.back());
  ASSERT_NE(image, nullptr);
  ASSERT_NE(ann->screenshotStreamManager()->lastScreenshot(), nullptr);
  {
    // The device's PNG, decoded at the size the fetch asked for.
    const auto& last = *ann->screenshotStreamManager()->lastScreenshot();
    // The side to fit depends on which fetch was the last: 200 after one for 100x200, 300 after
    // one for 300x200. Reading it from the stored screenshot makes the comparison right in both
    // cases.
    auto expected = MXKCGImageUtilities::createCGImageWithDataFittingSide(
        png, static_cast<std::size_t>(std::max(last.requestedMaximumWidth(), last.requestedMaximumHeight())));
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(image->originStory(), std::vector<std::string>{"CGImage"});
    ASSERT_NE(image->CGImage(), nullptr);
    EXPECT_EQ(image->CGImage()->width(), expected->width());
    EXPECT_EQ(image->CGImage()->height(), expected->height());
    EXPECT_EQ(image->CGImage()->pixels(), expected->pixels()) << "the device's PNG";
  }
  const std::size_t fetchesSoFar = backed->screenshotFetches;
  // One or two fetches are both correct here. The first is made for the tall watcher alone and
  // asks for a width of 100; if a second has followed, it covers both watchers and asks for 300.
  EXPECT_LE(fetchesSoFar, 2u);
  EXPECT_EQ(ann->screenshotStreamManager()->lastScreenshot()->requestedMaximumWidth(), fetchesSoFar == 1 ? 100u : 300u);
  // From now on every fetch asks for 300x200, one per 0.7 s.
  for (int i = 0; i < 3; ++i) {
    // A pending timer shows that the last fetch is over and the next one is scheduled, which is
    // the state the time steps below start from.
    ASSERT_TRUE(waitFor([&] { return ann->screenshotStreamManager()->hasPendingTimer(); }));
    const std::size_t before = backed->screenshotFetches;
    // The spacing runs from the end of the last fetch.
    clock.advance(std::max(0.0, backed->lastScreenshotAnswerTime + 0.69 - PFRunLoop::main().now()));
    // The clock now stands 0.69 s after the last answer, just short of 0.7, so running what is due
    // must not fetch. The lower limit of zero on the step above keeps time from going backwards if
    // that moment has already passed.
    PFRunLoop::main().runPending();
    EXPECT_EQ(backed->screenshotFetches, before);
    // Small steps of 0.01 s cross the limit without depending on exact floating-point sums: 0.69
    // becomes 0.70, then 0.71 if needed, up to about 0.79. The loop stops at the first fetch so
    // that time does not run on towards the next.
    for (int step = 0; step < 10 && backed->screenshotFetches == before; ++step) {
      clock.advance(0.01);
      PFRunLoop::main().runPending();
    }
    // Exactly one more, although two streams are watching: the fetch is shared between them.
    ASSERT_TRUE(waitFor([&] { return backed->screenshotFetches == before + 1; }));
  }
  // The counter rises when the request arrives, so the last screenshot may still be the older one
  // at this point. Waiting for the width of 300 makes sure the merged fetch has been answered.
  ASSERT_TRUE(waitFor([&] { return ann->screenshotStreamManager()->lastScreenshot() &&
                                   ann->screenshotStreamManager()->lastScreenshot()->requestedMaximumWidth() == 300; }));
  EXPECT_EQ(ann->screenshotStreamManager()->lastScreenshot()->requestedMaximumHeight(), 200u);

  // Smart groups follow the devices' changes.
  auto groupsNow = [&] {
    std::vector<MXKClassMemberRef> locked, low;
    for (const auto& member : controller->classMembers()) {
      if (member->isOnline() && member->lockState() == 3) locked.push_back(member);
      if (member->isOnline() && member->hasLowBattery()) low.push_back(member);
    }
    return std::make_pair(
        MXKSmartStudentGroup::lockedStatusGroupWithClassMembersCourseIdentifier(locked, course->courseIdentifier()),
        MXKSmartStudentGroup::lowBatteryStatusGroupWithClassMembersCourseIdentifier(low, course->courseIdentifier()));
  };
  EXPECT_TRUE(groupsNow().first->studentDevicePairIdentifiers().empty());
  // The change takes the full path: the device posts it, the hub tells its delegate, the daemon
  // notifies the app, and the app fetches the device. The battery falls from 0.8 to 0.05, while
  // Ann's stays at 0.8 and keeps her out of the low group.
  samDevice->post(LSKDevicePropertiesDidChangeNotificationName,
                  {{LSKDeviceLockStateKey, PFValue(3)}, {LSKDeviceBatteryLevelKey, PFValue(0.05)}});
  ASSERT_TRUE(waitFor([&] { return sam->lockState() == 3 && sam->hasLowBattery(); }));
  auto [locked, low] = groupsNow();
  ASSERT_EQ(locked->studentDevicePairIdentifiers().size(), 1u);
  EXPECT_TRUE(locked->includesStudentDevicePairIdentifier(*sam->studentDevicePairIdentifier()));
  EXPECT_TRUE(low->includesStudentDevicePairIdentifier(*sam->studentDevicePairIdentifier()));
  EXPECT_FALSE(low->includesStudentDevicePairIdentifier(*ann->studentDevicePairIdentifier()));

  // The per-app group follows what the devices have open.
  auto notesGroup = [&] {
    MXKSmartStudentGroup::Members withNotes;
    MXKApplicationRef notes;
    for (const auto& member : controller->classMembers()) {
      for (const auto& application : member->openApplications()) {
        if (application->bundleIdentifier() != "com.vorel.notes") continue;
        notes = application;
        withNotes.push_back(member);
      }
    }
    return notes ? MXKSmartStudentGroup::appGroupWithApplicationClassMembersCourseIdentifier(*notes, withNotes,
                                                                                          course->courseIdentifier())
                 : nullptr;
  };
  EXPECT_EQ(notesGroup(), nullptr);
  // The device posts only the bundle identifier. The name checked below comes from the application
  // records that answerApps returns, so this step also exercises the application request through
  // the hub.
  annDevice->post(LSKDevicePropertiesDidChangeNotificationName,
                  {{LSKDeviceAllOpenApplicationsKey, PFValue::array({PFValue("com.vorel.notes")})}});
  samDevice->post(LSKDevicePropertiesDidChangeNotificationName,
                  {{LSKDeviceAllOpenApplicationsKey,
                    PFValue::array({PFValue("com.vorel.atlas"), PFValue("com.vorel.notes")})}});
  // Both members must be up to date before the group is built; otherwise it could hold just one of
  // the two.
  ASSERT_TRUE(waitFor([&] { return ann->openApplications().size() == 1 && sam->openApplications().size() == 2; }));
  // Sam's device lists Atlas before Notes, yet Notes comes out in front, so the order of the
  // posted list is reversed here.
  EXPECT_EQ(sam->topFourOpenApplications().front()->bundleIdentifier(), "com.vorel.notes") << "the latest first";
  auto withNotes = notesGroup();
  ASSERT_NE(withNotes, nullptr);
  EXPECT_EQ(withNotes->groupName(), "Notes");
  EXPECT_TRUE(withNotes->isAppGroup());
  EXPECT_EQ(withNotes->studentDevicePairIdentifiers().size(), 2u);
  // The posted list replaces the earlier one: with only Atlas in it, Notes counts as closed on
  // this device.
  samDevice->post(LSKDevicePropertiesDidChangeNotificationName,
                  {{LSKDeviceAllOpenApplicationsKey, PFValue::array({PFValue("com.vorel.atlas")})}});
  ASSERT_TRUE(waitFor([&] { return sam->openApplications().size() == 1; }));
  // Built again on purpose, since the earlier group was made from the members as they were then.
  withNotes = notesGroup();
  ASSERT_NE(withNotes, nullptr);
  EXPECT_EQ(withNotes->studentDevicePairIdentifiers().size(), 1u);
  EXPECT_TRUE(withNotes->includesStudentDevicePairIdentifier(*ann->studentDevicePairIdentifier()));

  // Ann's device locked by the teacher: her watchers get an empty frame.
  annDevice->post(LSKDevicePropertiesDidChangeNotificationName, {{LSKDeviceLockStateKey, PFValue(3)}});
  ASSERT_TRUE(waitFor([&] { return ann->lockState() == 3; }));
  // There is no further wait after the lock state has changed, so the empty frame has to be
  // delivered by the time the new state can be seen. The stored screenshot goes as well, which
  // leaves no old picture for a later watcher.
  EXPECT_EQ(frames->images.back(), nullptr);
  EXPECT_EQ(ann->screenshotStreamManager()->lastScreenshot(), nullptr);
  // The watchers are released while the member, the controller and the hub still exist, before
  // TearDown starts taking the class apart.
  tall.reset();
  wide.reset();
}

}  // namespace class_members_controller_test
