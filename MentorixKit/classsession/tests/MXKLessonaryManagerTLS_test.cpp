// The hub end to end over mutual TLS on loopback: simulated student devices
// find the class at the advertiser's port, the hub secures their
// connections with the course's teacher identity and student certificates,
// pairs them and carries requests to them; a switch to another class drops
// them; a device the course does not know reaches only an untrusted
// connection, never the class.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/classsession/MXKCourseInvitationSessionDelegate.h"
#include "MentorixKit/classsession/MXKDeviceConnectionManager.h"
#include "MentorixKit/classsession/MXKUntrustedDeviceConnectionManager.h"
#include "MentorixKit/classsession/tests/MXKDeviceConnectionTestSupport.h"
#include "MentorixKit/classsession/tests/MXKLessonaryManagerTestSupport.h"
#include "MentorixKit/testing/MXKClassRoadStudent.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/protocol/tests/MXKDaemonTestPrimitives.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTTLSSessionStore.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "platform/lessonarykit/requests/LSKFetchStagedAdHocIdentityCertificateRequest.h"
#include "platform/lessonarykit/requests/LSKSetCourseMascotAndColorRequest.h"
#include "platform/lessonarykit/requests/LSKSetCoursePropertiesRequest.h"
#include "platform/lessonarykit/requests/LSKSetUserImageRequest.h"
#include "platform/lessonarykit/requests/LSKSetUserPropertiesRequest.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceConnection.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceState.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceTransports.h"

namespace {

// The invitation session's side: keeps what the hub hands it.
class TLSRecordingInvitationSession : public MXKCourseInvitationSessionDelegate {
 public:
  std::vector<KXTTransportRef> transports;
  MXKInvitationSessionStateRef currentState() override { return std::make_shared<MXKInvitationSessionState>(); }
  void invitationSessionDidAddNewInvitationTransport(const KXTTransportRef& transport) override {
    transports.push_back(transport);
  }
  void invitationSessionDidAddNewInvitationClient(const std::shared_ptr<KXTTaskClient>&) override {}
  void invitationSessionDidEnd() override {}
};

// The requests that reach a device, by class.
class RequestCounter : public LSKSimulatedDeviceObserver {
 public:
  void simulatedDeviceDidReceiveRequest(LSKSimulatedDevice&, const KXTTaskRequest& request) override {
    ++counts[request.className()];
  }
  std::map<std::string, std::size_t> counts;
};

class HubTLSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    primitives = MXKTestPrimitives::install();
    parts = mxk_hub_test::makeHub(mxk_hub_test::withoutScreen());
    hub = parts.hub;
    for (const char* student : {"s-ivy", "s-jo"}) parts.addStudent(student);
    // A student's identifier in a course is its base identifier, "/" and the course's.
    physics = parts.addCourse("Physics", {});
    const std::string course = physics->courseIdentifier()->stringValue();
    physics = parts.setStudents(physics, {"s-ivy/" + course, "s-jo/" + course});
    optics = parts.addCourse("Optics", {});
  }
  void TearDown() override {
    for (const auto& link : links) link->stop();
    PFErrorRef ignored;
    EXPECT_TRUE(hub->setActiveCourseIdentifier(nullptr, &ignored));
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
  }
  void activate(const std::shared_ptr<MXKCourse>& course) {
    PFErrorRef error;
    ASSERT_TRUE(hub->setActiveCourseIdentifier(course->courseIdentifier(), &error)) << PFVerboseDescription(error);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return mxk_localClassAddress(*hub).has_value(); }));
  }
  LSKClassAddress address() const { return mxk_localClassAddress(*hub).value(); }
  // A device of the course's student, trusted by the course and trusting
  // its teacher when `enrolled`.
  std::shared_ptr<LSKSimulatedDevice> addDevice(const std::string& name, const std::string& student, bool enrolled,
                                                LSKSimulatedDeviceFaults faults = {}) {
    LSKSimulatedDevice::Configuration configuration;
    configuration.faults = std::move(faults);
    configuration.profile = LSKSimulatedDeviceProfile::tabletProfile(static_cast<int>(links.size()) + 1);
    configuration.timers = std::make_shared<LSKRunLoopTimerPrimitives>();
    auto device = LSKSimulatedDevice::deviceWithHome(parts.folder + "/" + name, configuration).value();
    if (enrolled) {
      EXPECT_TRUE(mxk_enrollSimulatedDevice(*parts.controller, physics->courseIdentifier(), *device,
                                            student + "/" + physics->courseIdentifier()->stringValue()));
    }
    return device;
  }
  void keepConnected(const std::shared_ptr<LSKSimulatedDevice>& device) {
    auto link = std::make_shared<LSKSimulatedDeviceConnection>(device, std::make_shared<LSKFixedClassLocator>(address()));
    link->start();
    links.push_back(link);
  }
  std::string pairOf(const std::shared_ptr<LSKSimulatedDevice>& device, const std::string& student) const {
    return MXKStudentDevicePairIdentifier(student + "/" + physics->courseIdentifier()->stringValue(),
                                          device->identifier())
        .stringValue();
  }
  std::shared_ptr<LSKSimulatedDevice> deviceSentEveryAcceptedRequest(LSKSimulatedDeviceFaults faults);
  // The device's certificate in the keychain, as enrolment keeps it.
  PFData keptCertificate(const LSKSimulatedDevice& device) {
    return LSKKeychainProvider::sharedProvider()
        .keychain()
        ->addCertificateToAccessGroup(*device.identity()->certificate(), "com.vorel.lessonary")
        .value();
  }
  PFErrorRef lock(const std::shared_ptr<LSKSimulatedDevice>& device, const std::string& student) {
    auto request = std::make_shared<LSKLockRequest>();
    request->setLockedByLabel("Physics");
    auto operation = hub->taskOperationToPerformRequestOnStudentDevicePair(
        request, std::make_shared<MXKStudentDevicePairIdentifier>(
                     student + "/" + physics->courseIdentifier()->stringValue(), device->identifier()));
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    return operation->error();
  }

  PFScopedManualClock clock;
  std::shared_ptr<MXKTestPrimitives> primitives;
  mxk_hub_test::HubParts parts;
  std::shared_ptr<MXKLessonaryManager> hub;
  std::shared_ptr<MXKCourse> physics, optics;
  std::vector<std::shared_ptr<LSKSimulatedDeviceConnection>> links;
};

TEST_F(HubTLSTest, TwoEnrolledDevicesArePairedAnsweredAndDroppedAtTheNextClass) {
  auto ivy = addDevice("ivy", "s-ivy", true);
  auto jo = addDevice("jo", "s-jo", true);
  activate(physics);
  keepConnected(ivy);
  keepConnected(jo);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return ivy->isInClass() && jo->isInClass(); }));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return hub->connectedDevices().size() == 2; }));
  auto pairs = hub->studentDevicePairsForCourseWithIdentifier(*physics->courseIdentifier());
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(parts.delegate->count("add " + pairOf(ivy, "s-ivy")), 1u);
  EXPECT_EQ(parts.delegate->count("add " + pairOf(jo, "s-jo")), 1u);
  auto manager = hub->onlineConnectionManagerForDeviceIdentifier(ivy->identifier());
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->transportType(), MXKDeviceTransportTypeLocalNetwork);
  EXPECT_EQ(manager->IPAddress(), "127.0.0.1");

  EXPECT_EQ(lock(ivy, "s-ivy"), nullptr);
  EXPECT_EQ(lock(jo, "s-jo"), nullptr);
  EXPECT_EQ(ivy->state().device().lockState(), 3);
  EXPECT_EQ(jo->state().device().lockState(), 3);
  // The lock comes back as a property change of the record.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return hub->deviceWithIdentifier(ivy->identifier())->lockState() == 3; }));

  struct stat info {};
  const auto token = hub->sessionToken();
  ASSERT_TRUE(std::dynamic_pointer_cast<MXKSQLiteEventLogStore>(hub->eventLogStore())->openWithError(nullptr));
  ASSERT_EQ(::stat(parts.eventLogPath().c_str(), &info), 0);
  PFErrorRef error;
  auto log = std::make_shared<LSKEventLog>(PFDate(0), PFDate(10), std::vector<std::shared_ptr<LSKLogEvent>>{});
  ASSERT_TRUE(hub->eventLogStore()->storeRecord(
      std::make_shared<const MXKEventLogStoreRecord>(log, 0, "t", physics->courseIdentifier(),
                                                     std::make_shared<MXKStudentDevicePairIdentifier>("s-ivy", "d"),
                                                     PFDate(5), 1),
      &error));
  ASSERT_TRUE(hub->setActiveCourseIdentifier(optics->courseIdentifier(), &error));
  EXPECT_NE(hub->sessionToken(), token);
  EXPECT_TRUE(hub->eventLogStore()->recordsForCourseIdentifier(*physics->courseIdentifier(), &error)->empty())
      << "the last class's logs are gone";
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return hub->connectionManagers().empty(); }));
  EXPECT_TRUE(hub->connectedDevices().empty());
  EXPECT_EQ(parts.delegate->count("remove " + pairOf(ivy, "s-ivy")), 1u);
  EXPECT_EQ(parts.delegate->count("remove " + pairOf(jo, "s-jo")), 1u);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !ivy->isInClass() && !jo->isInClass(); }));
}

TEST_F(HubTLSTest, ADeviceTheCourseDoesNotTrustNeverReachesTheClass) {
  auto stranger = addDevice("stranger", "s-jo", false);
  // It trusts this teacher, but the course does not know its certificate.
  auto teacher = parts.controller->credentialAccessSessionForCourseWithIdentifier(physics->courseIdentifier());
  ASSERT_TRUE(stranger->enrollInCourse(physics->courseIdentifier(), "s-jo",
                                       {teacher->mentorixActiveIdentity()->certificate()->dataRepresentation()}));
  activate(physics);
  const auto untrustedBefore = MXKUntrustedDeviceConnectionManager::liveManagerCount();
  keepConnected(stranger);
  ASSERT_TRUE(PFRunMainLoopUntil(
      [&] { return MXKUntrustedDeviceConnectionManager::liveManagerCount() > untrustedBefore; }));
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(hub->connectionManagers().empty()) << "an untrusted connection gets no device connection";
  EXPECT_TRUE(hub->connectedDevices().empty());
  EXPECT_FALSE(stranger->isInClass());

  // While an invitation session runs, the untrusted connection is the session's.
  for (const auto& link : links) link->stop();
  auto invitation = std::make_shared<TLSRecordingInvitationSession>();
  ASSERT_TRUE(hub->startInvitationSessionWithDelegate(invitation, nullptr));
  keepConnected(stranger);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !invitation->transports.empty(); }));
  EXPECT_TRUE(hub->connectionManagers().empty());
  for (const auto& transport : invitation->transports) transport->close();
  ASSERT_TRUE(hub->stopInvitationSessionWithError(nullptr));
}

// A device the invitation session let in is given a TLS session; once the
// class trusts its certificate, its connection to the class resumes it.
TEST_F(HubTLSTest, AnInviteeJoinsTheClassOnItsInvitationsTLSSession) {
  const auto course = physics->courseIdentifier();
  const std::string joStudent = "s-jo/" + course->stringValue();
  // Jo's device trusts the teacher; the course does not know it yet.
  auto jo = addDevice("jo", "s-jo", false);
  ASSERT_TRUE(mxk_enrollSimulatedDevice(*parts.controller, course, *jo, joStudent, false));
  auto teacher = parts.controller->credentialAccessSessionForCourseWithIdentifier(course);
  activate(physics);
  LSKDeviceCredentials credentials;
  credentials.identity = jo->identity();
  credentials.trustedCertificates = {teacher->mentorixActiveIdentity()->certificate()};
  credentials.sessions = std::make_shared<KXTTLSSessionStore>();
  auto dial = [&] {
    auto dialled = std::make_shared<std::shared_ptr<KXTRemoteTransport>>();
    LSKTLSDeviceTransportConnector().connectToAddress(
        address(), credentials, [&, dialled](KXTTransportRef transport, LSKCertificateRef peer, PFErrorRef error) {
          ASSERT_NE(transport, nullptr) << PFVerboseDescription(error);
          *dialled = std::dynamic_pointer_cast<KXTRemoteTransport>(transport);
          jo->serveConnection(transport, std::move(peer));
        });
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return *dialled != nullptr; }));
    return *dialled;
  };

  auto invitation = std::make_shared<TLSRecordingInvitationSession>();
  ASSERT_TRUE(hub->startInvitationSessionWithDelegate(invitation, nullptr));
  auto invited = dial();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !invitation->transports.empty(); }));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return credentials.sessions->hasSession(); }));
  EXPECT_FALSE(invited->peerTrust()->isFromResumedSession());
  for (const auto& transport : invitation->transports) transport->close();
  ASSERT_TRUE(hub->stopInvitationSessionWithError(nullptr));
  jo->dropConnections();

  parts.controller->addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(
      keptCertificate(*jo), joStudent, course);
  auto joined = dial();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return jo->isInClass(); }));
  EXPECT_TRUE(joined->peerTrust()->isFromResumedSession());
  ASSERT_TRUE(
      PFRunMainLoopUntil([&] { return hub->onlineConnectionManagerForDeviceIdentifier(jo->identifier()) != nullptr; }));
  jo->dropConnections();
}

// The class keeps what it derives from its students' certificates between
// connections; each change of them must still decide the next handshake.
TEST_F(HubTLSTest, EachChangeOfTheCoursesCertificatesDecidesTheNextHandshake) {
  const auto course = physics->courseIdentifier();
  const std::string ivyStudent = "s-ivy/" + course->stringValue();
  const std::string joStudent = "s-jo/" + course->stringValue();
  auto ivy = addDevice("ivy", "s-ivy", true);
  // Jo's device trusts the teacher; the course does not know it yet.
  auto jo = addDevice("jo", "s-jo", false);
  ASSERT_TRUE(mxk_enrollSimulatedDevice(*parts.controller, course, *jo, joStudent, false));
  activate(physics);
  auto untrustedArrives = [&](const std::shared_ptr<LSKSimulatedDevice>& device) {
    const auto before = MXKUntrustedDeviceConnectionManager::liveManagerCount();
    keepConnected(device);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return MXKUntrustedDeviceConnectionManager::liveManagerCount() > before; }));
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
    EXPECT_FALSE(device->isInClass());
    EXPECT_EQ(hub->onlineConnectionManagerForDeviceIdentifier(device->identifier()), nullptr);
  };
  auto leave = [&](const std::shared_ptr<LSKSimulatedDevice>& device) {
    for (const auto& link : links)
      if (link->device() == device) link->stop();
    device->dropConnections();
    ASSERT_TRUE(PFRunMainLoopUntil(
        [&] { return hub->onlineConnectionManagerForDeviceIdentifier(device->identifier()) == nullptr; }));
  };
  auto keep = [&](const LSKSimulatedDevice& device) { return keptCertificate(device); };

  keepConnected(ivy);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return ivy->isInClass(); }));
  untrustedArrives(jo);

  // Enrolled while the class runs: its next connection is trusted.
  leave(jo);
  parts.controller->addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(keep(*jo),
                                                                                                     joStudent, course);
  keepConnected(jo);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return jo->isInClass(); }));

  // Ivy's certificate replaced by her new device's: the old one is a
  // stranger from its next connection on, the new one is in the class.
  auto ivyNew = addDevice("ivy-new", "s-ivy", false);
  ASSERT_TRUE(mxk_enrollSimulatedDevice(*parts.controller, course, *ivyNew, ivyStudent, false));
  parts.controller->setStudentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier({keep(*ivyNew)},
                                                                                                     ivyStudent, course);
  leave(ivy);
  untrustedArrives(ivy);
  keepConnected(ivyNew);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return ivyNew->isInClass(); }));

  // Jo removed from the course's certificates: refused at the next handshake.
  parts.controller->setStudentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier({}, joStudent,
                                                                                                     course);
  leave(jo);
  untrustedArrives(jo);
  EXPECT_TRUE(ivyNew->isInClass()) << "the others stay";
}

// A device that leaves and comes back before its place times out is taken
// over by the manager that holds its place; every manager of its earlier
// connections must be gone, or a class that reconnects keeps their
// connections and grows with every return.
TEST_F(HubTLSTest, ADeviceThatReconnectsManyTimesLeavesOneLiveManager) {
  auto ivy = addDevice("ivy", "s-ivy", true);
  activate(physics);
  std::vector<std::weak_ptr<MXKDeviceConnectionManager>> seen;
  auto noteManagers = [&] {
    for (const auto& manager : hub->connectionManagers())
      if (std::none_of(seen.begin(), seen.end(), [&](const auto& weak) { return weak.lock() == manager; }))
        seen.push_back(manager);
  };
  auto live = [&] {
    return std::count_if(seen.begin(), seen.end(), [](const auto& weak) { return !weak.expired(); });
  };
  keepConnected(ivy);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return ivy->isInClass() && hub->connectedDevices().size() == 1; }));
  noteManagers();
  const auto held = hub->onlineConnectionManagerForDeviceIdentifier(ivy->identifier());
  ASSERT_NE(held, nullptr);
  constexpr int kReconnections = 4;
  for (int time = 0; time < kReconnections; ++time) {
    for (const auto& link : links) link->stop();
    links.clear();
    ivy->dropConnections();
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return hub->connectedDevices().empty(); }));
    keepConnected(ivy);
    ASSERT_TRUE(PFRunMainLoopUntil([&] {
      noteManagers();
      return ivy->isInClass() && hub->connectedDevices().size() == 1;
    }));
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
    noteManagers();
    EXPECT_EQ(hub->onlineConnectionManagerForDeviceIdentifier(ivy->identifier()).get(), held.get())
        << "the device keeps its place";
  }
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_GE(seen.size(), static_cast<std::size_t>(kReconnections + 1)) << "each return made a manager";
  EXPECT_EQ(live(), 1) << "only the manager that holds the device's place lives";
  EXPECT_EQ(lock(ivy, "s-ivy"), nullptr) << "and it still carries requests";
}

// The requests a device is sent when the class accepts it, and their names
// in the log: the course's mascot, the teacher's picture, the teacher's and
// the course's information, the fetch of the certificate the device stages.
const std::vector<std::pair<std::string, std::string>>& acceptedRequests() {
  static const std::vector<std::pair<std::string, std::string>> requests = {
      {LSKSetCourseMascotAndColorRequest().className(), "Push course mascot and image"},
      {LSKSetUserImageRequest().className(), "Push mentorix image"},
      {LSKSetUserPropertiesRequest().className(), "Update teacher properties"},
      {LSKSetCoursePropertiesRequest().className(), "Update course properties"},
      {LSKFetchStagedAdHocIdentityCertificateRequest().className(), "Fetch staged adhoc identity"},
  };
  return requests;
}

// Ivy's device, which the class sends every accepted request: the course
// has a mascot, the teacher a picture the student's record does not know
// the device has, and the device stages a certificate the course lacks.
std::shared_ptr<LSKSimulatedDevice> HubTLSTest::deviceSentEveryAcceptedRequest(LSKSimulatedDeviceFaults faults) {
  auto ivy = addDevice("ivy", "s-ivy", true, std::move(faults));
  auto withMascot = physics->copy();
  withMascot->setCourseMascotImageName("Science");
  parts.controller->upsertCourse(withMascot);
  auto teacher = std::make_shared<MXKStudent>(parts.controller->mentorixIdentifier().value());
  teacher->setImageData(PFData{1, 2, 3});
  parts.controller->upsertStudent(teacher);
  const std::string ivyStudent = "s-ivy/" + physics->courseIdentifier()->stringValue();
  parts.addStudent(ivyStudent);
  auto stale = parts.controller->studentWithIdentifier(ivyStudent)->copy();
  stale->setMentorixImageIdentifier("an older picture");
  parts.controller->upsertStudent(stale);
  auto staged = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("member.ivy-staged"));
  EXPECT_NE(staged, nullptr);
  if (staged) ivy->state().setStagedCertificate(staged->certificate());
  return ivy;
}

// The requests sent a device when it is accepted, still unanswered on the
// connection the device comes back without, end with that connection: they
// neither keep the new connection from its own nor count as failures, and
// are sent on it. The device holds each (it asks its student first) until
// the test lets it answer; it comes back after the class saw it leave, and
// over a new connection while the class still holds the old one.
TEST_F(HubTLSTest, AnAcceptedRequestLeftInFlightByAReturningDeviceIsMadeAgainOnItsNewConnection) {
  constexpr double kAnswerAfter = 30;
  LSKSimulatedDeviceFaults faults;
  for (const auto& [request, what] : acceptedRequests()) faults.promptedRequestClasses.insert(request);
  faults.promptDuration = kAnswerAfter;
  auto ivy = deviceSentEveryAcceptedRequest(faults);
  auto requests = std::make_shared<RequestCounter>();
  ivy->addObserver(requests);
  auto sent = [&](std::size_t times) {
    return std::all_of(acceptedRequests().begin(), acceptedRequests().end(),
                       [&](const auto& request) { return requests->counts[request.first] == times; });
  };
  auto counts = [&] {
    std::string text;
    for (const auto& [request, what] : acceptedRequests()) text += " " + what + ": " + std::to_string(requests->counts[request]);
    return text;
  };
  const auto mascot = static_cast<std::int64_t>(MXKCourseMascot::courseMascotTypeForImageName("Science"));
  ASSERT_NE(mascot, 0);
  const std::string ivyStudent = "s-ivy/" + physics->courseIdentifier()->stringValue();
  activate(physics);
  PFLogCapture log(PFLogLevel::Error);
  keepConnected(ivy);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return ivy->isInClass() && sent(1); }));
  const auto held = hub->onlineConnectionManagerForDeviceIdentifier(ivy->identifier());
  ASSERT_NE(held, nullptr);

  const std::vector<std::pair<const char*, bool>> returns = {{"after the class saw it leave", true},
                                                             {"while the class holds the old connection", false}};
  std::size_t times = 1;
  for (const auto& [how, classSawItLeave] : returns) {
    SCOPED_TRACE(how);
    if (classSawItLeave) {
      for (const auto& link : links) link->stop();
      links.clear();
      ivy->dropConnections();
      ASSERT_TRUE(PFRunMainLoopUntil([&] { return hub->connectedDevices().empty(); }));
    }
    // The old link, if still open, is closed by the class's take-over; it
    // must not dial again when the clock moves.
    auto earlier = std::move(links);
    links.clear();
    keepConnected(ivy);
    ++times;
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return sent(times); })) << "the new connection is sent each:" << counts();
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return ivy->connectionCount() == 1; })) << "the old one is closed";
    for (const auto& link : earlier) link->stop();
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
    EXPECT_EQ(hub->onlineConnectionManagerForDeviceIdentifier(ivy->identifier()), held) << "the device keeps its place";
    EXPECT_EQ(hub->connectedDevices().size(), 1u);
  }
  // The device answers the requests of its connection now: the course's
  // mascot and the teacher's picture and name reach it, the student's
  // record learns which picture the device has, and the staged certificate
  // is kept.
  clock.advance(kAnswerAfter);
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    const auto& info = ivy->state().courseInfoByCourse();
    const auto found = info.find(physics->courseIdentifier()->stringValue());
    return found != info.end() && found->second.mascotType == mascot && found->second.mentorixImageIdentifier;
  }));
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    const auto student = parts.controller->studentWithIdentifier(ivyStudent);
    return student && student->mentorixImageIdentifier() != std::optional<std::string>("an older picture");
  }));
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(sent(times)) << "each request once per connection";
  for (const auto& record : log.records()) ADD_FAILURE() << "logged: " << record.message;
}

// A device that answers an accepted request with an error has failed it:
// that is logged as a failure, once, and not sent again.
TEST_F(HubTLSTest, AnAcceptedRequestTheDeviceRefusesIsLoggedAsAFailure) {
  LSKSimulatedDeviceFaults faults;
  for (const auto& [request, what] : acceptedRequests()) faults.refusedRequestClasses.insert(request);
  auto ivy = deviceSentEveryAcceptedRequest(faults);
  auto requests = std::make_shared<RequestCounter>();
  ivy->addObserver(requests);
  activate(physics);
  PFLogCapture log(PFLogLevel::Error);
  auto failures = [&](const std::string& what) {
    const auto records = log.records();
    return std::count_if(records.begin(), records.end(), [&](const auto& record) {
      return record.message.find(what + " operation did fail") != std::string::npos;
    });
  };
  keepConnected(ivy);
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    return std::all_of(acceptedRequests().begin(), acceptedRequests().end(),
                       [&](const auto& request) { return failures(request.second) > 0; });
  })) << [&] {
    std::string text;
    for (const auto& record : log.records()) text += record.message + "\n";
    return text;
  }();
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  for (const auto& [request, what] : acceptedRequests()) {
    SCOPED_TRACE(what);
    EXPECT_EQ(failures(what), 1);
    EXPECT_EQ(requests->counts[request], 1u);
  }
}

TEST_F(HubTLSTest, WithoutATeacherIdentityEveryConnectionIsClosed) {
  auto ivy = addDevice("ivy", "s-ivy", true);
  // A course whose teacher identity is gone: nothing to present.
  auto bare = std::make_shared<MXKCourse>(parts.controller->nextAvailableCourseIdentifier(),
                                          parts.controller->newCourseLoggingPrefix());
  bare->setCourseName("Bare");
  parts.controller->upsertCourse(bare);
  activate(parts.controller->courseWithIdentifier(*bare->courseIdentifier()));
  ASSERT_EQ(hub->activeMentorixIdentity(), nullptr);
  keepConnected(ivy);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(hub->connectionManagers().empty());
  EXPECT_EQ(hub->connectingTransportCount(), 0u);
  EXPECT_FALSE(ivy->isInClass());
}

TEST_F(HubTLSTest, ALocalConnectionUpgradesARelayOneAndARelayOneNeverReplacesALocalOne) {
  activate(physics);
  const std::string student = "s-ivy/" + physics->courseIdentifier()->stringValue();
  auto identity = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("member.device-1"));
  ASSERT_NE(identity, nullptr);
  parts.trustCertificate(physics, student, *identity->certificate());
  auto device = mxk_test::ScriptedDevice::make();
  device->properties = {{LSKDeviceIdentifierKey, PFValue("device-1")}, {LSKDeviceUserIdentifierKey, PFValue(student)}};
  auto overRelay = [&] {
    std::shared_ptr<KXTInProcessTransport> teacherEnd, deviceEnd;
    KXTInProcessTransport::makePair(&teacherEnd, &deviceEnd);
    device->server()->connectWithClientTransport(deviceEnd);
    auto metadata = std::make_shared<KXTRelayonServiceConnectionMetadata>("teacher@example.com", "relay-1", "",
                                                                          PFValue::Dictionary{});
    auto client = std::make_shared<KXTTaskClient>();
    client->connectWithTransport(std::make_shared<KXTRelayonServiceTransport>(
        std::make_shared<KXTRelayonServiceConnection>(metadata, teacherEnd)));
    hub->addDeviceConnectionTaskClient(client);
  };
  overRelay();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return hub->onlineConnectionManagerForDeviceIdentifier("device-1") != nullptr; }));
  auto held = hub->onlineConnectionManagerForDeviceIdentifier("device-1");
  EXPECT_EQ(held->transportType(), MXKDeviceTransportTypeRelay);

  // The same device on the local network, over mutual TLS.
  auto teacher = parts.controller->credentialAccessSessionForCourseWithIdentifier(physics->courseIdentifier());
  LSKDeviceCredentials credentials;
  credentials.identity = identity;
  credentials.trustedCertificates = {teacher->mentorixActiveIdentity()->certificate()};
  LSKTLSDeviceTransportConnector connector;
  bool dialled = false;
  connector.connectToAddress(address(), credentials, [&](KXTTransportRef transport, LSKCertificateRef, PFErrorRef error) {
    ASSERT_NE(transport, nullptr) << PFVerboseDescription(error);
    device->server()->connectWithClientTransport(transport);
    dialled = true;
  });
  ASSERT_TRUE(PFRunMainLoopUntil(
      [&] { return dialled && held->transportType() == MXKDeviceTransportTypeLocalNetwork; }));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return hub->connectionManagers().size() == 1; }));
  EXPECT_EQ(hub->onlineConnectionManagerForDeviceIdentifier("device-1"), held) << "the device keeps its place";
  EXPECT_EQ(parts.delegate->count("gone device-1"), 0u);
  EXPECT_EQ(held->IPAddress(), "127.0.0.1");

  // A relay connection coming second is dropped.
  overRelay();
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return hub->connectionManagers().size() == 1; }));
  EXPECT_EQ(hub->onlineConnectionManagerForDeviceIdentifier("device-1"), held);
  EXPECT_EQ(held->transportType(), MXKDeviceTransportTypeLocalNetwork);
  device->dropConnections();
}

}  // namespace
