// The class-session hub with real connection managers and scripted devices
// over in-process pairs: the active course and what a change of it drops,
// pairing with enrolled and nearby students, requests routed to a pair's
// device, the connection limit, a relay connection upgraded by a local one,
// the time-outs of connecting and disconnected devices, authorizing
// placeholders and the snapshot of the hub.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "MentorixKit/classsession/MXKCourseInvitationSessionDelegate.h"
#include "MentorixKit/classsession/MXKDeviceConnectionManager.h"
#include "MentorixKit/classsession/MXKStudentDeviceManager.h"
#include "MentorixKit/classsession/tests/MXKDeviceConnectionTestSupport.h"
#include "MentorixKit/classsession/tests/MXKLessonaryManagerTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/values/MXKStringAdditions.h"
#include "MentorixKit/protocol/MXKLessonaryManagerState.h"
#include "MentorixKit/protocol/tests/MXKDaemonTestPrimitives.h"
#include "MentorixKit/testing/MXKTestImages.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/discovery/LSKTXTRecord.h"
#include "platform/lessonarykit/requests/LSKFetchUserImageRequest.h"
#include "platform/lessonarykit/requests/LSKFetchUserImageResultObject.h"
#include "platform/lessonarykit/requests/LSKSetUserImageRequest.h"
#include "platform/lessonarykit/requests/LSKSetUserImageResultObject.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"

using namespace mxk_test;

namespace {

// Any failure of stat reads as absence, so a path that cannot be reached looks the same as a file
// that was never made.
bool hubTestFileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Stands in for the owner of an invitation session and keeps what the hub passes to it. The
// switching test reads the count of ends, which has to be exactly one.
class RecordingHubInvitationSession : public MXKCourseInvitationSessionDelegate {
 public:
  int ended = 0;
  std::vector<KXTTransportRef> transports;
  std::vector<std::shared_ptr<KXTTaskClient>> clients;
  // Builds a new state with one student on each call, so the hub's snapshot has an invitation
  // state that is not null to carry through its coded forms.
  MXKInvitationSessionStateRef currentState() override {
    auto state = std::make_shared<MXKInvitationSessionState>();
    state->setStudentIdentifiers({"s-new"});
    return state;
  }
  void invitationSessionDidAddNewInvitationTransport(const KXTTransportRef& transport) override {
    transports.push_back(transport);
  }
  void invitationSessionDidAddNewInvitationClient(const std::shared_ptr<KXTTaskClient>& client) override {
    clients.push_back(client);
  }
  void invitationSessionDidEnd() override { ++ended; }
};

// Each test gets its own hub with three catalog students and two courses, no course active yet.
// The tests drive the hub from the main thread: they connect scripted devices, turn the main loop
// until a condition holds, and read the hub and the counts of its recording delegate.
class HubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the hub is made, so that it is built on these primitives. The connection limit
    // test later changes the hub's behaviour by writing to their defaults.
    primitives = MXKTestPrimitives::install();
    parts = mxk_hub_test::makeHub(mxk_hub_test::withoutScreen());
    hub = parts.hub;
    for (const char* student : {"s-ivy", "s-jo", "s-kim"}) parts.addStudent(student);
    // The split matters to many tests: s-ivy and s-jo are enrolled in Physics, while s-kim is
    // known to the catalog but enrolled only in Optics, which makes s-kim a nearby student
    // whenever Physics is active.
    physics = parts.addCourse("Physics", {"s-ivy", "s-jo"});
    optics = parts.addCourse("Optics", {"s-kim"});
  }
  void TearDown() override {
    PFErrorRef ignored;
    // Runs for tests that end without a course too, so clearing a course that is already clear has
    // to succeed.
    EXPECT_TRUE(hub->setActiveCourseIdentifier(nullptr, &ignored));
    for (const auto& device : devices) device->dropConnections();
    // Drains what the end of the class and the dropped connections have queued, while the hub and
    // the devices still exist; the members are destroyed only after this.
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
  }
  // A null course ends the class. The assertion returns from this helper alone, so after a failure
  // the calling test is marked as failed but still goes on.
  void activate(const std::shared_ptr<MXKCourse>& course) {
    PFErrorRef error;
    ASSERT_TRUE(hub->setActiveCourseIdentifier(course ? course->courseIdentifier() : nullptr, &error))
        << PFVerboseDescription(error);
  }
  // A device of `student` connected to the hub, locally or as a relay
  // connection arrives (a task client of a relay transport).
  std::shared_ptr<ScriptedDevice> connect(const std::string& identifier, const std::string& student,
                                          bool overRelay = false, PFValue::Dictionary extra = {}) {
    // Returns without waiting for the device to be accepted, as some tests want it refused.
    // Callers use online() or a condition of their own before they rely on the connection. The
    // extra dictionary adds to the properties the device reports.
    auto device = mxk_hub_test::connectScriptedDevice(*hub, identifier, student, overRelay, extra);
    devices.push_back(device);
    return device;
  }
  bool waitFor(const std::function<bool()>& condition) { return PFRunMainLoopUntil(condition); }
  bool online(const std::string& identifier) {
    // Capturing by reference is fine here because the condition is only called while waitFor runs.
    return waitFor([&] { return hub->onlineConnectionManagerForDeviceIdentifier(identifier) != nullptr; });
  }
  // Sends a request to the pair and waits for its end.
  PFErrorRef send(const std::string& student, const std::string& device) {
    auto operation = hub->taskOperationToPerformRequestOnStudentDevicePair(
        std::make_shared<LSKFetchUserImageRequest>(), std::make_shared<MXKStudentDevicePairIdentifier>(student, device));
    // The operation goes to a background queue while this thread keeps turning the main loop, so
    // work that the hub or the scripted device does on that loop can go on until the operation
    // finishes.
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    EXPECT_TRUE(waitFor([&] { return operation->isFinished(); }));
    // Null means the request succeeded. If the wait failed, the test is already marked as failed,
    // and this value says nothing about the request.
    return operation->error();
  }
  // Needs an active course, since it dereferences the active identifier. The names stay in the
  // hub's order, and the tests compare whole lists, so a change of that order fails them.
  std::vector<std::string> pairs() {
    std::vector<std::string> names;
    for (const auto& pair : hub->studentDevicePairsForCourseWithIdentifier(*hub->activeCourseIdentifier()))
      names.push_back(pair->stringValue());
    return names;
  }
  static std::string pair(const std::string& student, const std::string& device) {
    // Expected names come from the same type the hub uses, so the tests do not depend on how a
    // pair is spelled.
    return MXKStudentDevicePairIdentifier(student, device).stringValue();
  }

  // Declared first, so it is constructed before the hub and the devices and destroyed after them.
  // Time-outs in these tests run on this clock and pass only when a test advances it.
  PFScopedManualClock clock;
  std::shared_ptr<MXKTestPrimitives> primitives;
  mxk_hub_test::HubParts parts;
  std::shared_ptr<MXKLessonaryManager> hub;
  std::shared_ptr<MXKCourse> physics, optics;
  // Keeps every device made by connect() alive for the whole test, even where the test ignores the
  // returned pointer, and lets TearDown drop their connections.
  std::vector<std::shared_ptr<ScriptedDevice>> devices;
};

// Follows one course from set to cleared. The count of "course" events tells a real change from a
// call that leaves things as they were.
TEST_F(HubTest, SettingTheActiveCourseMakesASessionAndAnUnknownOrTheSameCourseChangesNothing) {
  EXPECT_EQ(hub->activeSessionIdentifier(), nullptr);
  activate(physics);
  ASSERT_NE(hub->activeSessionIdentifier(), nullptr);
  EXPECT_TRUE(hub->activeSessionIdentifier()->groupIdentifier()->isEqual(*physics->courseIdentifier()));
  EXPECT_EQ(hub->activeSessionIdentifier()->stringValue().empty(), false);
  const auto token = hub->sessionToken();
  ASSERT_TRUE(token.has_value());
  // A UUID in text has 32 hexadecimal digits and 4 hyphens, 36 characters in all.
  EXPECT_EQ(token->size(), 36u);
  // Parsing the token and printing it again gives the same text only if it was already in the form
  // that UUIDString writes.
  EXPECT_EQ(*token, PFUUID::fromString(*token)->UUIDString()) << "an upper-case UUID";
  EXPECT_TRUE(hub->localNetworkAdvertiser()->isAdvertising());
  EXPECT_EQ(parts.delegate->count("course"), 1u);

  PFErrorRef error;
  // Uses the organization of a real course with a group number that no course here has, so the
  // refusal comes from the missing course and not from a foreign organization.
  auto unknown = std::make_shared<FWFControlGroupIdentifier>(physics->courseIdentifier()->organizationUUID(), 999);
  EXPECT_FALSE(hub->setActiveCourseIdentifier(unknown, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), MXKErrorCodeCourseNotFound);
  // The error still holds the one from the refused call, so only the returned value is checked.
  // Setting the current course again counts as success, yet makes no new token and no event.
  EXPECT_TRUE(hub->setActiveCourseIdentifier(physics->courseIdentifier(), &error));
  EXPECT_EQ(hub->sessionToken(), token);
  EXPECT_EQ(parts.delegate->count("course"), 1u) << "neither an unknown nor the same course is a change";

  activate(nullptr);
  EXPECT_EQ(hub->activeSessionIdentifier(), nullptr);
  EXPECT_FALSE(hub->localNetworkAdvertiser()->isAdvertising());
  EXPECT_EQ(hub->studentDeviceManager(), nullptr);
}

// The session identifier contains the leader's address and so must change with it, while the token
// belongs to the class and must outlast each change of address.
TEST_F(HubTest, AnAddressChangeMovesTheSessionButKeepsItsToken) {
  activate(physics);
  const auto token = hub->sessionToken();
  const auto before = hub->activeSessionIdentifier();
  *parts.addresses = {"10.0.0.6"};
  // Editing the shared address list does nothing by itself; the refresh makes the provider read it
  // and the hub hear of it.
  parts.addressProvider->refresh();
  ASSERT_NE(hub->activeSessionIdentifier(), nullptr);
  EXPECT_FALSE(hub->activeSessionIdentifier()->isEqual(*before));
  // The advertiser keeps a session identifier of its own, which has to follow the hub's, or
  // devices would be told of a session that has ended.
  EXPECT_TRUE(hub->localNetworkAdvertiser()->classSessionIdentifier()->isEqual(*hub->activeSessionIdentifier()));
  EXPECT_EQ(hub->sessionToken(), token);
  // Without an address the class still has a session, under a made-up leader.
  parts.addresses->clear();
  parts.addressProvider->refresh();
  EXPECT_NE(hub->activeSessionIdentifier(), nullptr);
  EXPECT_EQ(hub->sessionToken(), token);
}

// The leader address is made from the machine's address text and read back
// by the devices from the session identifier and the beacon: every form of
// it names the machine's address, not its bytes reversed.
TEST_F(HubTest, TheLeaderAddressReadsAsTheMachinesAddressInEveryForm) {
  *parts.addresses = {"192.0.2.2"};
  // The address is changed before the course is set, so the session starts with it and does not
  // have to move.
  parts.addressProvider->refresh();
  activate(physics);
  const auto session = hub->activeSessionIdentifier();
  ASSERT_NE(session, nullptr);
  // The address reads differently backwards: with its bytes reversed it would be 2.2.0.192. A
  // mistake of byte order in the number or in the text below therefore shows.
  EXPECT_EQ(session->leaderIP(), static_cast<std::uint32_t>(mxk_IPAddressIntegerValue("192.0.2.2")));
  EXPECT_EQ(session->leaderIPString(), "192.0.2.2");
  EXPECT_TRUE(session->stringValue().ends_with("@192.0.2.2")) << session->stringValue();
  // Reads the text back as a device would, so that writing and parsing are checked against each
  // other as well as against the expected spelling.
  auto parsed = FWFControlSessionIdentifier::initWithString(session->stringValue());
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(parsed->leaderIP(), session->leaderIP());

  // What the hub's beacon publishes, as a device reads it.
  std::vector<std::string> published;
  for (const auto& record : parts.backend->publications()) {
    auto entries = LSKTXTRecord::dictionaryFromData(record.TXTRecordData);
    auto beacon = LSKClassSessionBeaconAdvertisement::fromTXTRecordData(record.TXTRecordData);
    // The backend may hold other publications, so records that do not parse as a class beacon are
    // passed over. The list compared after the loop has one entry, which proves that exactly one
    // beacon went out.
    if (!entries || !beacon) continue;
    published.push_back(LSKTXTRecord::stringValue(*entries, "ip"));
    EXPECT_EQ(beacon->IPAddress, session->leaderIP());
  }
  EXPECT_EQ(published, std::vector<std::string>{"192.0.2.2"});
  // An invitation beacon is made from the numeric address alone, which checks the way from number
  // to text without the hub.
  const auto invitation = LSKClassSessionBeaconAdvertisement::invitation(PFUUID::UUID(), session->leaderIP(), 0);
  auto entries = LSKTXTRecord::dictionaryFromData(invitation.TXTRecordData());
  ASSERT_TRUE(entries);
  EXPECT_EQ(LSKTXTRecord::stringValue(*entries, "ip"), "192.0.2.2");
}

// Takes two enrolled devices from connecting to routing, then through two kinds of refusal, and
// ends with one device being disconnected by the teacher.
TEST_F(HubTest, EnrolledDevicesArePairedAndRequestsReachThemAndComeBack) {
  activate(physics);
  auto ivy = connect("device-1", "s-ivy");
  auto jo = connect("device-2", "s-jo");
  ASSERT_TRUE(online("device-1"));
  ASSERT_TRUE(online("device-2"));
  // Both lists hold enrolled pairs of the active course only, each made of the student and the
  // device that reported that student.
  EXPECT_EQ(pairs(), (std::vector<std::string>{pair("s-ivy", "device-1"), pair("s-jo", "device-2")}));
  EXPECT_EQ(parts.delegate->count("add " + pair("s-ivy", "device-1")), 1u);
  EXPECT_EQ(parts.delegate->count("device device-1"), 1u);
  EXPECT_EQ(hub->connectedDevices().size(), 2u);
  EXPECT_EQ(hub->allSeenStudentDevicePairs().size(), 2u);
  // The accepted device heard who teaches which course.
  ASSERT_TRUE(waitFor([&] {
    return std::count(ivy->requestClasses.begin(), ivy->requestClasses.end(), "LSKSetCoursePropertiesRequest") == 1;
  }));

  EXPECT_EQ(send("s-ivy", "device-1"), nullptr);
  EXPECT_EQ(send("s-jo", "device-2"), nullptr);
  // One request was sent to each pair, so a count of one on each device shows that neither got the
  // other's request.
  EXPECT_EQ(std::count(ivy->requestClasses.begin(), ivy->requestClasses.end(), "LSKFetchUserImageRequest"), 1);
  EXPECT_EQ(std::count(jo->requestClasses.begin(), jo->requestClasses.end(), "LSKFetchUserImageRequest"), 1);

  // A pair in no list is offline even though its device is connected.
  auto offline = send("s-kim", "device-1");
  ASSERT_NE(offline, nullptr);
  EXPECT_EQ(offline->domain(), MXKErrorDomain);
  EXPECT_EQ(offline->code(), MXKErrorCodeStudentDevicePairOffline);
  // This route names a device and no student. An unknown device ends the operation with code 4 of
  // the kit's own error domain, unlike the offline pair above, whose error is in this framework's
  // domain.
  auto byDevice = hub->taskOperationToPerformRequestOnDeviceWithIdentifier(std::make_shared<LSKFetchUserImageRequest>(),
                                                                          "device-9");
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(byDevice);
  ASSERT_TRUE(waitFor([&] { return byDevice->isFinished(); }));
  ASSERT_NE(byDevice->error(), nullptr);
  EXPECT_EQ(byDevice->error()->code(), 4);
  EXPECT_EQ(byDevice->error()->domain(), LSKErrorDomain);

  // Teacher's disconnect: the device leaves the class.
  hub->disconnectDeviceWithIdentifier("device-2");
  // The disconnect finishes on the main loop, so the test waits for the delegate to hear of it
  // before it reads the pairs.
  ASSERT_TRUE(waitFor([&] { return parts.delegate->count("gone device-2") == 1; }));
  EXPECT_EQ(pairs(), (std::vector<std::string>{pair("s-ivy", "device-1")}));
}

// Fills every kind of state that belongs to a class, then changes the course once and checks each
// kind. State added to the hub for one class should get its check here too.
TEST_F(HubTest, SwitchingToAnotherClassDropsEveryConnectionPairBrowseAndInvitationAndTheEventLogs) {
  activate(physics);
  connect("device-1", "s-ivy");
  connect("device-2", "s-jo");
  ASSERT_TRUE(online("device-1") && online("device-2"));
  ASSERT_TRUE(hub->startBrowseForNearbyStudentsWithError(nullptr));
  auto invitation = std::make_shared<RecordingHubInvitationSession>();
  ASSERT_TRUE(hub->startInvitationSessionWithDelegate(invitation, nullptr));
  PFErrorRef error;
  // Only one invitation session may be active. The refusal leaves the first one running, as its
  // single end after the switch shows.
  EXPECT_FALSE(hub->startInvitationSessionWithDelegate(std::make_shared<RecordingHubInvitationSession>(), &error));
  EXPECT_EQ(error->code(), MXKErrorCodeAlreadyInInvitationMode);
  auto store = std::dynamic_pointer_cast<MXKSQLiteEventLogStore>(hub->eventLogStore());
  // The store is opened by hand so that its file exists and takes a record before the switch;
  // otherwise an empty result afterwards would prove nothing.
  ASSERT_TRUE(store->openWithError(&error)) << PFVerboseDescription(error);
  ASSERT_TRUE(hubTestFileExists(parts.eventLogPath()));
  auto log = std::make_shared<LSKEventLog>(PFDate(0), PFDate(10), std::vector<std::shared_ptr<LSKLogEvent>>{});
  ASSERT_TRUE(store->storeRecord(std::make_shared<const MXKEventLogStoreRecord>(
                                     log, 0, "t", physics->courseIdentifier(),
                                     std::make_shared<MXKStudentDevicePairIdentifier>("s-ivy", "device-1"), PFDate(5), 1),
                                 &error));
  // Both are copied before the switch, because the hub replaces them.
  const auto token = hub->sessionToken();
  const auto session = hub->activeSessionIdentifier();

  activate(optics);
  EXPECT_NE(hub->sessionToken(), token);
  EXPECT_FALSE(hub->activeSessionIdentifier()->isEqual(*session));
  EXPECT_TRUE(store->recordsForCourseIdentifier(*physics->courseIdentifier(), &error)->empty());
  // These checks follow the switch without turning the loop, so browsing, the invitation and the
  // pairs have to be cleared within the call that sets the course. Only the connection managers
  // may take longer, hence the wait further down.
  EXPECT_FALSE(hub->isBrowsingForNearbyStudents());
  EXPECT_EQ(invitation->ended, 1);
  EXPECT_FALSE(hub->invitationSessionIsActive());
  EXPECT_EQ(parts.delegate->count("remove " + pair("s-ivy", "device-1")), 1u);
  EXPECT_EQ(parts.delegate->count("remove " + pair("s-jo", "device-2")), 1u);
  EXPECT_TRUE(pairs().empty());
  EXPECT_TRUE(hub->allSeenStudentDevicePairs().empty());
  ASSERT_TRUE(waitFor([&] { return hub->connectionManagers().empty(); }));
  EXPECT_TRUE(hub->connectedDevices().empty());
}

// Browsing is counted: each start needs its own stop, and nearby devices stay until the last one.
TEST_F(HubTest, ANearbyStudentIsAcceptedOnlyWhileSomebodyBrowses) {
  activate(physics);
  connect("device-3", "s-kim");
  ASSERT_TRUE(waitFor([&] { return hub->connectionManagers().empty(); })) << "not enrolled, nobody browses";
  EXPECT_EQ(hub->onlineConnectionManagerForDeviceIdentifier("device-3"), nullptr);

  ASSERT_TRUE(hub->startBrowseForNearbyStudentsWithError(nullptr));
  // The second start succeeds and raises the count to two.
  ASSERT_TRUE(hub->startBrowseForNearbyStudentsWithError(nullptr));
  EXPECT_TRUE(hub->localNetworkAdvertiser()->includeNearbyStudents());
  connect("device-4", "s-kim");
  // This user is in neither course nor catalog. The device is accepted while somebody browses, but
  // there is no student to make a pair from, so it must be missing from the nearby list.
  connect("device-5", "s-stranger");
  ASSERT_TRUE(online("device-4"));
  ASSERT_TRUE(online("device-5"));
  auto nearby = hub->nearbyStudentDevicePairsWithError(nullptr);
  ASSERT_TRUE(nearby.has_value());
  ASSERT_EQ(nearby->size(), 1u) << "a user who is no student of the catalog gets no pair";
  EXPECT_EQ(nearby->front()->stringValue(), pair("s-kim", "device-4"));
  EXPECT_EQ(parts.delegate->count("nearby add " + pair("s-kim", "device-4")), 1u);
  EXPECT_EQ(send("s-kim", "device-4"), nullptr) << "a nearby pair is routed like an enrolled one";

  ASSERT_TRUE(hub->stopBrowsingForNearbyStudentsWithError(nullptr));
  EXPECT_TRUE(hub->onlineConnectionManagerForDeviceIdentifier("device-4")) << "two starts need two stops";
  ASSERT_TRUE(hub->stopBrowsingForNearbyStudentsWithError(nullptr));
  ASSERT_TRUE(waitFor([&] { return hub->connectionManagers().empty(); }));
  EXPECT_EQ(parts.delegate->count("nearby remove " + pair("s-kim", "device-4")), 1u);
  PFErrorRef error;
  // The count is back at zero, so a further stop is an error and does not push the count below
  // zero.
  EXPECT_FALSE(hub->stopBrowsingForNearbyStudentsWithError(&error));
  EXPECT_EQ(error->code(), MXKErrorCodeNotBrowsing);
  // Without browsing the result has no value at all, which is different from browsing and finding
  // nobody.
  EXPECT_FALSE(hub->nearbyStudentDevicePairsWithError(nullptr).has_value());
}

TEST_F(HubTest, TheConnectionLimitRefusesDevicesBeyondIt) {
  struct Case {
    long limit;
    int devices;
    std::size_t online;
  } cases[] = {{-1, 3, 3}, {0, 2, 0}, {2, 3, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "limit " << c.limit);
    primitives->defaults->setObjectForKey(PFValue(static_cast<std::int64_t>(c.limit)), "MaxConcurrentConnections");
    // Setting Physics again while it is active would change nothing and keep the connections of
    // the case before, so the class is ended first. The new limit is already written by then.
    activate(nullptr);
    activate(physics);
    // All the devices report the same student, so the limit is shown to count devices and not
    // students.
    for (int i = 0; i < c.devices; ++i) connect("device-" + std::to_string(i), "s-ivy");
    // Each device has a manager from the start; a refused one's goes when
    // it would connect, the others' connect.
    ASSERT_TRUE(waitFor([&] {
      return hub->connectionManagers().size() == c.online && hub->connectedConnectionManagers().size() == c.online;
    }));
    // Handles what is still queued and checks again, so a refused device that came back or an
    // accepted one that was dropped late would be noticed.
    PFRunLoop::main().runPending();
    EXPECT_EQ(hub->connectionManagers().size(), c.online);
    EXPECT_EQ(hub->connectedConnectionManagers().size(), c.online);
  }
}

// This test writes no limit of its own, and the hub still stops at 250 devices.
TEST_F(HubTest, TheTwoHundredFiftyFirstDeviceIsRefused) {
  std::vector<std::string> students;
  // Makes 251 students, s-0 to s-250, so the last device also belongs to an enrolled student and
  // can be refused for the number alone.
  for (int i = 0; i < 251; ++i) {
    students.push_back("s-" + std::to_string(i));
    parts.addStudent(students.back());
  }
  auto big = parts.addCourse("Assembly", students);
  activate(big);
  for (int i = 0; i < 250; ++i) connect("device-" + std::to_string(i), students[i]);
  // The first 250 must be fully connected before the last one arrives; otherwise any of the 251
  // might be the one refused.
  ASSERT_TRUE(waitFor([&] { return hub->connectedConnectionManagers().size() == 250; }));
  connect("device-250", students[250]);
  // Waits for both: 250 managers, and no transport still connecting. Together they mean that the
  // last device has been decided on and is not merely pending.
  ASSERT_TRUE(waitFor([&] { return hub->connectionManagers().size() == 250 && hub->connectingTransportCount() == 0; }));
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(hub->onlineConnectionManagerForDeviceIdentifier("device-250"), nullptr);
  EXPECT_EQ(hub->connectedDevices().size(), 250u);
}

TEST_F(HubTest, AConnectionOfAnotherKindForAnOnlineDeviceMakesItsOwnManager) {
  // Neither relay nor local network (an in-process pair): not an upgrade.
  activate(physics);
  connect("device-1", "s-ivy", true);
  ASSERT_TRUE(online("device-1"));
  auto relay = hub->onlineConnectionManagerForDeviceIdentifier("device-1");
  connect("device-1", "s-ivy");
  // Compares the managers themselves, so it holds only once a different manager answers for the
  // device.
  ASSERT_TRUE(waitFor([&] { return hub->onlineConnectionManagerForDeviceIdentifier("device-1") != relay; }));
  EXPECT_EQ(hub->onlineConnectionManagerForDeviceIdentifier("device-1")->transportType(), MXKDeviceTransportTypeNone);
  // Two connections were made for the same device, but a pair is named by student and device, so
  // it must appear once.
  EXPECT_EQ(pairs(), (std::vector<std::string>{pair("s-ivy", "device-1")}));
}

// A device that reports its apps and then a change that is not the
// student's (its lock state, as every lock and unlock does) leaves the
// catalog's student as it was; a new name or a new app is saved.
TEST_F(HubTest, OnlyAChangeOfTheStudentsOwnPropertiesSavesTheStudent) {
  activate(physics);
  auto ivy = connect("device-1", "s-ivy", false,
                     {{LSKDeviceInstalledApplicationsKey, PFValue(PFValue::Array{PFValue("org.example.notes")})}});
  ASSERT_TRUE(online("device-1"));
  // The app list reaches the catalog some time after the device is online, so the record must have
  // settled before it is taken as the starting point.
  ASSERT_TRUE(waitFor([&] {
    return parts.controller->studentWithIdentifier("s-ivy")->installedApplicationVersionByBundleIdentifier().size() == 1;
  }));
  // Kept as a pointer on purpose. The later checks compare it with the catalog's current record,
  // so even a save that wrote equal contents would be caught if it replaced the object.
  const auto connected = parts.controller->studentWithIdentifier("s-ivy");
  auto updates = [&] { return parts.delegate->count("device device-1"); };

  // Each value differs from the one before it, so every report is a real change of the device.
  for (const std::int64_t lockState : {1, 0, 1}) {
    const auto before = updates();
    ivy->post(LSKDevicePropertiesDidChangeNotificationName, {{LSKDeviceLockStateKey, PFValue(lockState)}});
    // Shows that the report has been handled. Without this wait the student would be unchanged
    // simply because nothing had arrived yet.
    ASSERT_TRUE(waitFor([&] { return updates() > before; }));
    // Gives a save that was queued behind the update the chance to happen before the student is
    // compared.
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
    EXPECT_EQ(parts.controller->studentWithIdentifier("s-ivy"), connected) << "lock state " << lockState;
  }

  struct Change {
    const char* what;
    PFValue::Dictionary properties;
    std::function<bool(const MXKStudent&)> saved;
  };
  const Change changes[] = {
      {"a name", {{LSKDeviceUserGivenNameKey, PFValue("Ivy")}}, [](const MXKStudent& s) { return s.givenName() == "Ivy"; }},
      {"an app",
       {{LSKDeviceInstalledApplicationsKey,
         PFValue(PFValue::Array{PFValue("org.example.notes"), PFValue("org.example.maps")})}},
       [](const MXKStudent& s) { return s.installedApplicationVersionByBundleIdentifier().size() == 2; }},
  };
  for (const auto& change : changes) {
    const auto previous = parts.controller->studentWithIdentifier("s-ivy");
    ivy->post(LSKDevicePropertiesDidChangeNotificationName, change.properties);
    ASSERT_TRUE(waitFor([&] { return change.saved(*parts.controller->studentWithIdentifier("s-ivy")); })) << change.what;
    EXPECT_NE(parts.controller->studentWithIdentifier("s-ivy"), previous) << change.what;
  }

  // The catalog's record replaced with another name (an edit in the app):
  // the device's next report, a lock that changes none of its names, still
  // brings the device's name back.
  auto edited = parts.controller->studentWithIdentifier("s-ivy")->copy();
  edited->setGivenName("Ivo");
  parts.controller->upsertStudent(edited);
  // The report carries the lock state and no name. The name that returns is the one the device
  // reported in the loop above, so the hub has to compare the catalog with all it knows of the
  // device, not just with what changed.
  ivy->post(LSKDevicePropertiesDidChangeNotificationName, {{LSKDeviceLockStateKey, PFValue(std::int64_t{3})}});
  ASSERT_TRUE(waitFor([&] { return parts.controller->studentWithIdentifier("s-ivy")->givenName() == "Ivy"; }));
}

// The student's picture kept from its device and the teacher's picture
// pushed to it each save the student once; the device's later lock and
// unlock reports save nothing (a save that dropped the apps the device had
// reported made each next report read as a change and save again).
TEST_F(HubTest, AStudentSavedForAPictureKeepsItsAppsSoALaterLockSavesNothing) {
  auto teacher = std::make_shared<MXKStudent>("t-ada");
  teacher->setModifiable(true);
  // The teacher has a picture while the second device reports an older identifier for it, and this
  // difference is what makes the hub push the picture.
  teacher->setImageData(mxk_testPNGOfSize(4, 4));
  parts.controller->upsertMentorix(teacher);
  activate(physics);
  struct Picture {
    const char* what;
    const char* device;
    PFValue::Dictionary reported;
    std::function<bool(const MXKStudent&)> saved;
  };
  const Picture pictures[] = {
      {"the student's picture", "device-1",
       {{LSKDeviceStudentImageIdentifierKey, PFValue("ivy-picture")}},
       [](const MXKStudent& s) { return s.imageIdentifier() == "ivy-picture"; }},
      {"the teacher's picture pushed", "device-2",
       {{LSKDeviceMentorixImageIdentifierKey, PFValue("an older picture")}},
       [](const MXKStudent& s) { return s.mentorixImageIdentifier() == "ada-picture"; }},
  };
  for (const auto& picture : pictures) {
    SCOPED_TRACE(picture.what);
    // One side is turned into a std::string because comparing two char pointers would compare
    // addresses. Each case uses its own student, so the first cannot affect the second.
    const std::string student = picture.device == std::string("device-1") ? "s-ivy" : "s-jo";
    PFValue::Dictionary reported = picture.reported;
    reported[LSKDeviceInstalledApplicationsKey] = PFValue(PFValue::Array{PFValue("org.example.notes")});
    auto device = connect(picture.device, student, false, reported);
    // Set before the wait for the device to be online turns the loop. The hub's requests for the
    // student's picture and for storing the teacher's picture thus get real results, and other
    // requests end with an empty one, so none stays open.
    device->answer = [](ScriptedOperation& operation) {
      if (std::dynamic_pointer_cast<LSKFetchUserImageRequest>(operation.request())) {
        auto result = std::make_shared<LSKFetchUserImageResultObject>();
        result->setUserImageData(mxk_testPNGOfSize(4, 4));
        return operation.endOperationWithResultObject(result);
      }
      if (std::dynamic_pointer_cast<LSKSetUserImageRequest>(operation.request())) {
        auto result = std::make_shared<LSKSetUserImageResultObject>();
        result->setImageIdentifier("ada-picture");
        return operation.endOperationWithResultObject(result);
      }
      operation.endOperationWithResultObject(nullptr);
    };
    ASSERT_TRUE(online(picture.device));
    ASSERT_TRUE(waitFor([&] { return picture.saved(*parts.controller->studentWithIdentifier(student)); }));
    // The device now reports what it was given, as a device does.
    if (picture.device == std::string("device-2"))
      device->post(LSKDevicePropertiesDidChangeNotificationName,
                   {{LSKDeviceMentorixImageIdentifierKey, PFValue("ada-picture")}});
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
    // Taken only after the loop is idle, when the saves caused by the picture are done. From here
    // on the catalog must keep this very object.
    const auto saved = parts.controller->studentWithIdentifier(student);
    EXPECT_EQ(saved->installedApplicationVersionByBundleIdentifier().size(), 1u);
    auto updates = [&] { return parts.delegate->count(std::string("device ") + picture.device); };
    for (const std::int64_t lockState : {3, 1}) {
      const auto before = updates();
      device->post(LSKDevicePropertiesDidChangeNotificationName, {{LSKDeviceLockStateKey, PFValue(lockState)}});
      ASSERT_TRUE(waitFor([&] { return updates() > before; }));
      EXPECT_TRUE(PFRunMainLoopUntilIdle());
      EXPECT_EQ(parts.controller->studentWithIdentifier(student), saved) << "lock state " << lockState;
    }
  }
}

// Covers three ways for a device to go: it never identifies itself, it leaves while its user logs
// out, or it simply disconnects.
TEST_F(HubTest, DevicesThatNeverIdentifyOrThatLeaveAreDroppedOnTheirTimeOuts) {
  activate(physics);
  auto silent = connect("device-0", "s-ivy");
  silent->holdsFetch = true;
  // The device holds back its answer to the hub's first fetch. Waiting for that fetch makes sure
  // the hub is already expecting an answer before the clock moves.
  ASSERT_TRUE(waitFor([&] { return silent->heldFetch != nullptr; }));
  // At 59 seconds the manager must still be there, and the one second more makes 60 and removes
  // it, which fixes the time-out from both sides.
  clock.advance(59);
  PFRunLoop::main().runPending();
  EXPECT_EQ(hub->connectionManagers().size(), 1u);
  clock.advance(1);
  ASSERT_TRUE(waitFor([&] { return hub->connectionManagers().empty(); })) << "ConnectingClientTimeout";

  // A user logging out keeps the device listed for LoggingOutClientTimeout;
  // an ordinary disconnect removes it at once and drops the manager later.
  auto leaving = connect("device-1", "s-ivy", false, {{LSKDeviceLoginStateKey, PFValue(std::int64_t{2})}});
  auto plain = connect("device-2", "s-jo");
  ASSERT_TRUE(online("device-1") && online("device-2"));
  leaving->dropConnections();
  plain->dropConnections();
  ASSERT_TRUE(waitFor([&] { return parts.delegate->count("gone device-2") == 1; }));
  // Both connections were dropped together, so once the ordinary device is reported gone, the
  // absence of this report comes from the login state and not from timing.
  EXPECT_EQ(parts.delegate->count("gone device-1"), 0u);
  EXPECT_EQ(pairs(), (std::vector<std::string>{pair("s-ivy", "device-1")}));
  // Fifteen seconds are enough both for the device that was logging out and for the managers that
  // outlived their connections.
  clock.advance(15);
  ASSERT_TRUE(waitFor([&] { return parts.delegate->count("gone device-1") == 1; }));
  ASSERT_TRUE(waitFor([&] { return hub->connectionManagers().empty(); }));
  EXPECT_TRUE(pairs().empty());
}

TEST_F(HubTest, AnAuthorizingStudentIsAPlaceholderUntilItsDeviceConnects) {
  activate(physics);
  // The test calls the hub's tracker callbacks itself and passes this object only as their
  // argument, so no time-out of the tracker plays a part.
  MXKAuthorizingClientTracker tracker(10);
  auto authorizing = std::make_shared<MXKAuthorizingStudentIdentifier>("s-ivy", "");
  hub->authorizingClientTrackerClientDidBeginAuthorizing(tracker, authorizing);
  ASSERT_EQ(hub->authorizingDevices().size(), 1u);
  const auto placeholder = hub->authorizingDevices().front();
  EXPECT_TRUE(placeholder->isAuthorizing());
  // No device has reported a charge yet, and -1.0 cannot be mistaken for an empty battery at 0.
  EXPECT_EQ(placeholder->batteryLevel(), -1.0);
  // Until a device is known, the identifier of the authorizing student takes the device's place in
  // the pair.
  EXPECT_EQ(pairs(), (std::vector<std::string>{pair("s-ivy", authorizing->stringValue())}));
  EXPECT_EQ(parts.delegate->count("device " + authorizing->stringValue()), 1u);

  connect("device-1", "s-ivy");
  ASSERT_TRUE(online("device-1"));
  EXPECT_TRUE(hub->authorizingDevices().empty());
  // The real device has another identifier, so the placeholder is found through its student. It
  // must be reported as gone, or the class would list the student twice.
  EXPECT_EQ(parts.delegate->count("gone " + authorizing->stringValue()), 1u);
  EXPECT_EQ(pairs(), (std::vector<std::string>{pair("s-ivy", "device-1")}));

  // One that gives up leaves as well.
  auto other = std::make_shared<MXKAuthorizingStudentIdentifier>("s-jo", "10.0.0.9");
  hub->authorizingClientTrackerClientDidBeginAuthorizing(tracker, other);
  hub->authorizingClientTrackerClientDidGiveUpAuthorizing(tracker, other);
  EXPECT_TRUE(hub->authorizingDevices().empty());
  EXPECT_EQ(parts.delegate->count("gone " + other->stringValue()), 1u);
}

TEST_F(HubTest, TheSnapshotShowsTheClassAndKeepsEveryFieldThroughBothForms) {
  // No class: nothing but zeros, and it still codes.
  auto empty = hub->currentState();
  // With no class the texts have no value, rather than being empty strings, and the coded form has
  // to keep that difference.
  EXPECT_EQ(empty->activeSessionIdentifier(), std::nullopt);
  EXPECT_EQ(empty->activeIdentityFingerprint(), std::nullopt);
  EXPECT_EQ(empty->commonName(), std::nullopt);
  EXPECT_EQ(empty->enrolledDeviceCount(), 0);
  auto emptyData = kxt_archivedDataWithRootObject(PFValue(std::static_pointer_cast<PFObject>(empty)));
  ASSERT_TRUE(emptyData.has_value());
  auto emptyBack = kxt_unarchiveObjectOfClass<MXKLessonaryManagerState>(*emptyData);
  ASSERT_NE(emptyBack, nullptr);
  EXPECT_TRUE(emptyBack->isEqual(*empty));

  activate(physics);
  ASSERT_TRUE(hub->startBrowseForNearbyStudentsWithError(nullptr));
  ASSERT_TRUE(hub->startInvitationSessionWithDelegate(std::make_shared<RecordingHubInvitationSession>(), nullptr));
  connect("device-1", "s-ivy");
  // This student is not enrolled in Physics and is connected only thanks to browsing, so the
  // device counts as nearby and not as enrolled.
  connect("device-3", "s-kim");
  ASSERT_TRUE(online("device-1") && online("device-3"));
  auto state = hub->currentState();
  EXPECT_TRUE(state->isBrowsing());
  EXPECT_EQ(state->activeSessionIdentifier(), hub->activeSessionIdentifier()->stringValue());
  EXPECT_EQ(state->enrolledDeviceCount(), 1);
  // Counts the course's students whether connected or not: s-ivy and s-jo make 2, although only
  // one enrolled device is online.
  EXPECT_EQ(state->enrolledStudentCount(), 2);
  EXPECT_EQ(state->nearbyDeviceCount(), 1);
  EXPECT_EQ(state->activeIdentityFingerprint(), hub->activeMentorixIdentityFingerprint());
  ASSERT_TRUE(state->commonName().has_value());
  // Searching backwards from position 0 can match only at the start, so this checks a prefix and
  // leaves the rest of the name open.
  EXPECT_EQ(state->commonName()->rfind("leader", 0), 0u);
  EXPECT_EQ(state->IPAddress(), "10.0.0.5");
  ASSERT_NE(state->invitationSessionState(), nullptr);
  ASSERT_EQ(state->deviceConnectionManagerStates().size(), 2u);
  EXPECT_EQ(state->deviceConnectionManagerStates()[0]->deviceIdentifier(), "device-1");
  EXPECT_EQ(state->deviceConnectionManagerStates()[1]->deviceIdentifier(), "device-3");

  auto data = kxt_archivedDataWithRootObject(PFValue(std::static_pointer_cast<PFObject>(state)));
  ASSERT_TRUE(data.has_value());
  auto decoded = kxt_unarchiveObjectOfClass<MXKLessonaryManagerState>(*data);
  ASSERT_NE(decoded, nullptr);
  EXPECT_TRUE(decoded->isEqual(*state));

  auto dictionary = state->dictionaryRepresentation();
  // The dictionary form leaves the address out, while the archive above keeps it.
  EXPECT_FALSE(dictionary.contains("IPAddress"));
  EXPECT_TRUE(dictionary.contains("InvitationSessionState"));
  auto again = MXKLessonaryManagerState::instanceFromDictionary(dictionary);
  EXPECT_EQ(again->IPAddress(), std::nullopt);
  // Puts back the one field the dictionary does not carry. The comparison that follows then proves
  // that every other compared field survived.
  again->setIPAddress(state->IPAddress());
  EXPECT_TRUE(again->isEqual(*state));
}

}  // namespace
