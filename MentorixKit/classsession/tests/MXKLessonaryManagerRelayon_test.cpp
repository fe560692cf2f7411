// The hub's relay side end to end: a directory class whose teacher account
// reaches the relay broker in process, a simulated student device off the
// network on its own relay connection. The hub invites the student's
// account, the device answers and joins the class through the relay, the
// same device later connects over local-network TLS and takes the relay
// connection's place, and a change of class resets the relay side; a
// student's certificate request over the relay is answered while the class
// runs; an untrusted directory student on the local network has its relay
// pipe flushed and its certificates fetched. Without a relay the path stays off and says why.
#include <gtest/gtest.h>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKVSMCourseCatalogController.h"
#include "MentorixKit/catalog/tests/MXKFakeRosterProvider.h"
#include "MentorixKit/classsession/MXKClassSessionHandlerSupport.h"
#include "MentorixKit/classsession/MXKConcreteRelayonRequirements.h"
#include "MentorixKit/classsession/MXKDeviceConnectionManager.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/classsession/MXKRelayonClassSessionAdvertiser.h"
#include "MentorixKit/classsession/MXKRemoteInviteOperation.h"
#include "MentorixKit/classsession/MXKSQLiteEventLogStore.h"
#include "MentorixKit/classsession/MXKStudentDeviceManager.h"
#include "MentorixKit/classsession/tests/MXKDeviceConnectionTestSupport.h"
#include "MentorixKit/classsession/tests/MXKLessonaryManagerTestSupport.h"
#include "MentorixKit/core/storage/MXKInMemoryObjectStore.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "MentorixKit/protocol/tests/MXKDaemonTestPrimitives.h"
#include "MentorixKit/testing/MXKClassRoadStudent.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTNetworkReachability.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/relay/LSKCertificateExchangeBroadcastHandler.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/relay/LSKCertificateConduitResult.h"
#include "platform/lessonarykit/values/LSKDevice.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "platform/lessonarykit/relay/LSKPrimitiveBackedCertificateConduit.h"
#include "platform/lessonarykit/relaybroker/tests/LSKRelayonTestSupport.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceConnection.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceRelay.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceState.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceTransports.h"
#include "platform/lessonarykit/student/LSKSimulatedStudentUser.h"
#include "platform/lessonarykit/vsm/LSKVSMCourse.h"
#include "platform/lessonarykit/vsm/LSKVSMRoster.h"

namespace {

// The broker, the directory and the checks all name the two people by these strings. SetUp opens
// relay accounts under them, the roster hands them out as vorelID, and the tests turn them into
// relay addresses to count sessions and compare senders.
constexpr const char* kHubRelayTeacher = "teacher@school.example";
constexpr const char* kHubRelayStudent = "ann@school.example";

// The directory of one class: the teacher and each student with their
// accounts at the relay.
class HubRelayRoster : public mxk_daemon_test::FakeRosterProvider {
 public:
  // Builds a new roster from the fields as they stand at the time of the call. SetUp therefore
  // sets classIdentity and students before it gives the roster to the catalog controller.
  LSKVSMRosterRef roster() const override {
    auto teacher = person("t-1", kHubRelayTeacher, {});
    std::vector<LSKVSMUserRef> trusted;
    // Each entry gets the same account, kHubRelayStudent, whatever its identifier. That fits the
    // one student "s1" of these tests; a second entry would share Ann's account, and relay
    // messages could not tell the two apart.
    for (const auto& [identifier, certificates] : students)
      trusted.push_back(person(identifier, kHubRelayStudent, certificates));
    LSKVSMCourse::Fields fields;
    fields.identifier = classIdentifier;
    fields.name = "Algebra";
    fields.users = {teacher};
    fields.trustedUsers = trusted;
    fields.identity = classIdentity;
    return std::make_shared<LSKVSMRoster>(std::make_shared<LSKVSMRosterOrganization>("School", organization), teacher,
                                          std::vector<LSKVSMCourseRef>{std::make_shared<LSKVSMCourse>(fields)});
  }

 private:
  // Teacher and students are made alike: the first name component is "Ann" for both, so people
  // differ by identifier, account and certificates. The teacher is passed no certificates here, as
  // its identity travels in the course's identity field.
  static LSKVSMUserRef person(const std::string& identifier, const std::string& account, std::vector<PFData> certificates) {
    LSKVSMRosterUser::Fields fields;
    fields.identifier = identifier;
    fields.nameComponents = std::make_shared<LSKVSMRosterNameComponents>("Ann", identifier);
    fields.vorelID = account;
    fields.certificates = std::move(certificates);
    return std::make_shared<LSKVSMRosterUser>(std::move(fields));
  }
};

// A certificate fetch that ends at once (the daemon's fetch lives above
// this module).
class HubRelayFinishedFetch : public KXTOperation {
 protected:
  void main() override { endOperationWithResultObject(nullptr); }
};

// Holds both ends of the relay in one process: the broker, the hub on the teacher's account, and a
// simulated device on the student's. SetUp leaves the device's link ready but no class active, so
// a test calls activate() first. Work moves on when the main run loop is pumped, and time when the
// clock is advanced, so a test waits for a state and then moves the clock.
class HubRelayonTest : public ::testing::Test {
 protected:
  // The order matters: the broker listens before accounts and clients are made, the device exists
  // before the roster can carry its certificate, the roster is complete before the controller
  // reads it, and the hub comes after the controller it serves. A failed ASSERT here makes gtest
  // skip the test body, though TearDown still runs.
  void SetUp() override {
    primitives = MXKTestPrimitives::install();
    // The answer is static state shared by the process, so TearDown sets it back to null for the
    // tests that follow.
    KXTNetworkReachability::setAnswer([] { return true; });
    ASSERT_TRUE(relay.listen());
    teacherAccount = relay.addAccount(kHubRelayTeacher);
    studentAccount = relay.addAccount(kHubRelayStudent);
    teacherClient = relay.clientFor(teacherAccount);

    roster->classIdentity = mxk_daemon_test::makeIdentity("leader: algebra");
    LSKSimulatedDevice::Configuration configuration;
    configuration.profile = LSKSimulatedDeviceProfile::tabletProfile(1);
    configuration.timers = std::make_shared<LSKRunLoopTimerPrimitives>();
    // The scripted student accepts an invitation, but the answer waits for the clock. Until a test
    // advances it, the invitation stays open, which the tests use to catch one in flight.
    configuration.user = std::make_shared<LSKScriptedStudentUser>(std::nullopt, false, LSKRemoteConnectionResultObject::Accepted);
    device = LSKSimulatedDevice::deviceWithHome(folder + "/ann", configuration).value();
    // The directory trusts the device's certificate for the student.
    roster->students = {{"s1", {device->identity()->certificate()->dataRepresentation()}}};

    controller = std::make_shared<MXKCourseCatalogController>(std::make_shared<MXKInMemoryObjectStore>(),
                                                              std::make_shared<MXKVSMCourseCatalogController>(roster));
    ASSERT_TRUE(controller->isVSM());
    ASSERT_EQ(controller->courses().size(), 1u);
    course = controller->courses().front();
    ASSERT_FALSE(course->studentIdentifiers().value_or(std::vector<std::string>{}).empty());
    // The student's identifier is taken from the course, not written as "s1", because enrolment
    // and pair() need it in the form the course uses.
    studentInCourse = course->studentIdentifiers()->front();

    MXKLessonaryManagerConfiguration hubConfiguration(mxk_hub_test::withoutScreen());
    // Port 0 lets the system choose a free port, so tests running side by side do not collide. The
    // port is thus unknown beforehand, and tests ask mxk_localClassAddress for it.
    hubConfiguration.localNetwork.portNumbers = {0};
    hubConfiguration.localNetwork.backend = std::make_shared<LSKRecordingDiscoveryBackend>();
    hubConfiguration.localNetwork.timers = std::make_shared<LSKRunLoopTimerPrimitives>();
    hubConfiguration.IPAddressProvider = std::make_shared<LSKCurrentPlatformIPAddressProvider>(
        [] { return std::vector<std::string>{"10.0.0.5"}; }, std::make_shared<LSKRunLoopTimerPrimitives>(), 5.0);
    hubConfiguration.eventLogStore =
        std::make_shared<MXKSQLiteEventLogStore>(PFURL::fileURLWithPath(folder + "/EventLogs/EventLogs.db"));
    // The hub speaks on the relay through the teacher's client, which the fixture also holds.
    // TearDown lets go of the hub before it invalidates that client.
    hubConfiguration.relayon.primitives = std::make_shared<LSKServiceClientRelayonPrimitives>(teacherClient);
    hubConfiguration.relayon.timers = std::make_shared<LSKRunLoopTimerPrimitives>();
    hubConfiguration.relayon.makeFetchCertificatesOperation = [this](const MXKRelayonCertificateFetchParameters& p) {
      fetches.push_back(p.studentVorelID + " " + p.deviceIdentifier + " " + p.studentIdentifier);
      return std::make_shared<HubRelayFinishedFetch>();
    };
    hub = std::make_shared<MXKLessonaryManager>(controller, std::move(hubConfiguration));
    controller->setDelegate(hub);

    // The directory, not the course, trusts the device.
    ASSERT_TRUE(mxk_enrollSimulatedDevice(*controller, course->courseIdentifier(), *device, studentInCourse, false));
    link = std::make_shared<LSKSimulatedDeviceRelayLink>(device, relay.clientFor(studentAccount));
    link->start();
    // Waiting for Ready means that a test's first invitation finds the student's connection
    // already up.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return link->state() == LSKSimulatedDeviceRelayLink::State::Ready; }));
  }
  // Devices stop first so that they do not dial again, then the class ends, and the run loop is
  // drained while the hub still exists to receive its late callbacks. After that the hub goes, and
  // its relay client last. The checks are EXPECTs so that a failure does not skip the remaining
  // steps.
  void TearDown() override {
    if (local) local->stop();
    if (link) link->stop();
    PFErrorRef ignored;
    if (hub) {
      // A null identifier ends the class. Some tests have already done so, so this call must also
      // succeed when no class is active.
      EXPECT_TRUE(hub->setActiveCourseIdentifier(nullptr, &ignored));
    }
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
    hub.reset();
    teacherClient->invalidate();
    KXTNetworkReachability::setAnswer(nullptr);
  }
  void activate() {
    PFErrorRef error;
    ASSERT_TRUE(hub->setActiveCourseIdentifier(course->courseIdentifier(), &error)) << PFVerboseDescription(error);
    ASSERT_TRUE(hub->isRelayonPathAvailable());
    // The teacher's account is known: its terminal is on the relay.
    ASSERT_TRUE(PFRunMainLoopUntil([&] {
      // The count is 1 because the hub's is the one connection on the teacher's account. Without
      // this wait an invitation could be sent before the teacher is on the relay.
      return relay.broker->sessionCountForAccount(lsk_relay_test::addressOf(kHubRelayTeacher)) == 1;
    }));
  }
  std::shared_ptr<MXKStudentDevicePairIdentifier> pair() const {
    return std::make_shared<MXKStudentDevicePairIdentifier>(studentInCourse, device->identifier());
  }
  // Sends a lock to the pair through the hub and pumps the main loop until it ends; null means it
  // succeeded. The wait is an EXPECT because gtest's ASSERT macros work only in functions that
  // return void.
  PFErrorRef lock() {
    auto request = std::make_shared<LSKLockRequest>();
    request->setLockedByLabel("Algebra");
    auto operation = hub->taskOperationToPerformRequestOnStudentDevicePair(request, pair());
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    return operation->error();
  }
  MXKLessonaryManager::ManagerRef online() const { return hub->onlineConnectionManagerForDeviceIdentifier(device->identifier()); }
  // True when the hub holds exactly this student and device together. No device manager, or no
  // pair held for the device, counts as not paired, so the method can be polled before the hub has
  // either.
  bool paired() const {
    auto held = hub->studentDeviceManager()
                    ? hub->studentDeviceManager()->studentDevicePairIdentifierForDeviceWithIdentifier(device->identifier())
                    : nullptr;
    return held && held->isEqual(*pair());
  }

  // Declared first, so it is made before the other members and destroyed after them; the timers
  // they hold run on this clock. It stands still unless a test advances it.
  PFScopedManualClock clock;
  std::shared_ptr<MXKTestPrimitives> primitives;
  std::string folder = mxk_hub_test::makeHubTestFolder();
  // Members are destroyed in reverse order, so the connections, the hub and the clients below go
  // before the broker they talk to. In the same way fetches outlives the hub that writes to it.
  lsk_relay_test::Relay relay;
  LSKIdentityRef teacherAccount, studentAccount;
  std::shared_ptr<LSKRelayonServiceClient> teacherClient;
  std::shared_ptr<HubRelayRoster> roster = std::make_shared<HubRelayRoster>();
  std::shared_ptr<LSKSimulatedDevice> device;
  std::shared_ptr<MXKCourseCatalogController> controller;
  std::shared_ptr<MXKCourse> course;
  std::string studentInCourse;
  std::vector<std::string> fetches;
  std::shared_ptr<MXKLessonaryManager> hub;
  std::shared_ptr<LSKSimulatedDeviceRelayLink> link;
  std::shared_ptr<LSKSimulatedDeviceConnection> local;
};

}  // namespace

TEST_F(HubRelayonTest, AnInvitedStudentJoinsOverTheRelayIsUpgradedByTheLocalNetworkAndLeavesWithTheClass) {
  activate();
  ASSERT_TRUE(hub->certificateExchangeBroadcastHandler());
  auto invitation = hub->operationToInviteStudentVorelID(kHubRelayStudent);
  invitation->start();
  // The question is on the device's screen; the student answers a second later.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return link->acceptedInvitationCount() == 1; }));
  // The device must have begun to ask before the clock moves. Otherwise the second would pass
  // before the answer's timer was set, and the invitation would stay open.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return device->runningOperationCount() == 1; }));
  clock.advance(1.0);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return invitation->isFinished(); }));
  EXPECT_EQ(invitation->error(), nullptr) << PFVerboseDescription(invitation->error());

  // The device became a device connection of the class over the relay.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return online() && paired(); }));
  // Kept to show later that the upgrade changes the transport inside this same manager and does
  // not put another manager in its place.
  auto manager = online();
  EXPECT_EQ(manager->transportType(), MXKDeviceTransportTypeRelay);
  EXPECT_EQ(hub->connectionManagers().size(), 1u);
  EXPECT_EQ(lock(), nullptr);
  // Read from the device's own state, so this shows that the request travelled to the device and
  // did not merely change the hub's record.
  EXPECT_EQ(device->state().device().lockState(), 3);

  // The same device over local-network TLS takes the relay connection's place.
  std::optional<LSKClassAddress> address;
  // The predicate stores the address as it polls, so when the wait ends the optional holds the
  // address to dial.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return (address = mxk_localClassAddress(*hub)).has_value(); }));
  local = std::make_shared<LSKSimulatedDeviceConnection>(device, std::make_shared<LSKFixedClassLocator>(*address));
  local->start();
  // All three conditions must hold at once: the manager is the one from the relay, its transport
  // is now the local network, and no second manager is left over from the new connection.
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    return online() == manager && manager->transportType() == MXKDeviceTransportTypeLocalNetwork &&
           hub->connectionManagers().size() == 1;
  }));
  EXPECT_TRUE(paired());
  EXPECT_EQ(lock(), nullptr);

  // A change of class ends the relay side of the old one.
  auto handler = hub->certificateExchangeBroadcastHandler();
  // A student already in the class can be invited again. The link's count adds up over the test,
  // so this second invitation is seen as 2, not 1.
  auto pending = hub->operationToInviteStudentVorelID(kHubRelayStudent);
  pending->start();
  // Sent, and waiting for the student's answer (the clock stands still).
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return link->acceptedInvitationCount() == 2; }));
  EXPECT_FALSE(pending->isFinished());
  PFErrorRef error;
  // The clock has not moved, so the student cannot have answered; what ends the pending invitation
  // is the end of the class.
  ASSERT_TRUE(hub->setActiveCourseIdentifier(nullptr, &error));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return pending->isFinished(); }));
  ASSERT_TRUE(pending->error());
  // The same code that HubRelayonOffTest gets for an invitation made before any class is active:
  // in both cases there is no session to invite to.
  EXPECT_EQ(pending->error()->code(), 17);
  EXPECT_EQ(hub->relayonAdvertiser()->inviteOperationCount(), 0u);
  EXPECT_EQ(hub->certificateExchangeBroadcastHandler(), nullptr);
  EXPECT_FALSE(hub->relayonRequirements()->classSessionIdentifier());
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return hub->connectedDevices().empty(); }));
  // The next class has a handler of its own.
  ASSERT_TRUE(hub->setActiveCourseIdentifier(course->courseIdentifier(), &error));
  ASSERT_TRUE(hub->certificateExchangeBroadcastHandler());
  EXPECT_NE(hub->certificateExchangeBroadcastHandler(), handler);
}

// The app's invitation request: the handler mirrors the invitation's
// progress and end, and its cancel reaches the invitation.
TEST_F(HubRelayonTest, ARemoteInviteRequestEndsWithTheInvitationAndItsCancelEndsTheInvitation) {
  activate();
  // MXKRemoteInviteOperation is given only a request and reaches the hub through this provider.
  // The lambda holds its own reference to the hub, so the previous provider is put back at the
  // end; otherwise the hub would live on past TearDown.
  auto previous = mxk_installDaemonLessonaryManagerProvider([hub = hub] { return hub; });
  auto inviteRequest = std::make_shared<MXKRemoteInviteRequest>();
  inviteRequest->setStudentVorelID(std::string(kHubRelayStudent));
  auto accepted = std::make_shared<MXKRemoteInviteOperation>(inviteRequest);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(accepted);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return link->acceptedInvitationCount() == 1; }));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return device->runningOperationCount() == 1; }));
  EXPECT_FALSE(accepted->isFinished());
  clock.advance(1.0);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return accepted->isFinished(); }));
  EXPECT_EQ(accepted->error(), nullptr) << PFVerboseDescription(accepted->error());
  // Success carries no result object: the null error and the finished progress, 2 of 2 units, are
  // what the app has to go by.
  EXPECT_EQ(accepted->resultObject(), nullptr);
  EXPECT_EQ(accepted->totalUnitCount(), 2);
  EXPECT_EQ(accepted->completedUnitCount(), 2);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return online() && paired(); }));
  EXPECT_EQ(lock(), nullptr);

  // Waiting for the student's answer (the clock stands still) when the app cancels.
  auto cancelled = std::make_shared<MXKRemoteInviteOperation>(inviteRequest);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(cancelled);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return link->acceptedInvitationCount() == 2; }));
  // Checked before the cancel because the lines below read the inner invitation's end through this
  // pointer.
  ASSERT_TRUE(cancelled->underlyingInviteOperation());
  // The cancel is given to the outer operation alone. Both operations must then end with
  // KXTErrorCancelled, which shows that it was passed inward and that the inner end came back out.
  cancelled->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return cancelled->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(cancelled->error(), KXTErrorCancelled));
  EXPECT_TRUE(cancelled->underlyingInviteOperation()->isFinished());
  EXPECT_TRUE(KXTIsErrorWithCode(cancelled->underlyingInviteOperation()->error(), KXTErrorCancelled));
  mxk_installDaemonLessonaryManagerProvider(previous);
}

// Without relay primitives and without a relay setting.
TEST(HubRelayonOffTest, WithoutARelayThePathStaysOffAndAnInvitationSaysWhy) {
  auto primitives = MXKTestPrimitives::install();
  auto parts = mxk_hub_test::makeHub(mxk_hub_test::withoutScreen());
  auto course = parts.addCourse("Physics", {});
  // Before any class there is no session to invite to.
  auto early = parts.hub->operationToInviteStudentVorelID(kHubRelayStudent);
  // This hub has neither a class nor a relay, yet the error is 17 and not the 39 seen below: the
  // missing class is reported ahead of the missing relay.
  early->start();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return early->isFinished(); }));
  ASSERT_TRUE(early->error());
  EXPECT_EQ(early->error()->code(), 17);

  PFErrorRef error;
  // Activation succeeds without a relay. Only the relay path is off, and the reason is kept in
  // relayonUnavailableError instead of failing the class.
  ASSERT_TRUE(parts.hub->setActiveCourseIdentifier(course->courseIdentifier(), &error));
  EXPECT_FALSE(parts.hub->isRelayonPathAvailable());
  ASSERT_TRUE(parts.hub->relayonUnavailableError());
  EXPECT_EQ(parts.hub->relayonUnavailableError()->domain(), LSKErrorDomain);
  EXPECT_EQ(parts.hub->relayonUnavailableError()->code(), 39);
  auto invitation = parts.hub->operationToInviteStudentVorelID(kHubRelayStudent);
  invitation->start();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return invitation->isFinished(); }));
  ASSERT_TRUE(invitation->error());
  // The code is the same 39 as the hub's own relayonUnavailableError, so whoever invites learns
  // why the path is off.
  EXPECT_EQ(invitation->error()->code(), 39);
  EXPECT_EQ(parts.hub->certificateExchangeBroadcastHandler(), nullptr);
  ASSERT_TRUE(parts.hub->setActiveCourseIdentifier(nullptr, &error));
}

TEST_F(HubRelayonTest, AStudentAsksForTheTeachersCertificateOverTheRelayOnlyWhileTheClassRuns) {
  activate();
  // A second client on the student's account, apart from the one the device's link uses. The test
  // made it, so the test invalidates it at the end.
  auto studentClient = relay.clientFor(studentAccount);
  LSKPrimitiveBackedCertificateConduit conduit(std::make_shared<LSKServiceClientRelayonPrimitives>(studentClient),
                                               std::make_shared<LSKConcreteRelayonAddressTranslator>(),
                                               std::make_shared<LSKRunLoopTimerPrimitives>(),
                                               KXTOperationQueue::lsk_backgroundQueue());
  // Sends one certificate request from the student's account to the teacher's for this course. A
  // timeout of 0 does not end the request at once, as the first call is answered with it; the
  // second call passes 5.0 so that it can run out.
  auto ask = [&](double timeout) {
    auto operation =
        conduit
            .operationToFetchCertificateForDestinationVorelIDSourceVorelIDDestinationDeviceIdentifierControlGroupIdentifierSourceRoleDestinationRoleRequesterCertificateTimeout(
                kHubRelayTeacher, kHubRelayStudent, "127.0.0.1", course->courseIdentifier(), 0, 1,
                device->identity()->certificate(), timeout);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    return operation;
  };
  auto answered = ask(0);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return answered->isFinished(); }));
  ASSERT_EQ(answered->error(), nullptr) << PFVerboseDescription(answered->error());
  auto result = std::dynamic_pointer_cast<LSKCertificateConduitResult>(answered->resultObject());
  ASSERT_TRUE(result);
  // The expected certificate is read from the controller, not from the roster, and the comparison
  // is with a list of one: the answer must hold the course's teacher certificate and nothing else.
  auto teacher = controller->credentialAccessSessionForCourseWithIdentifier(course->courseIdentifier());
  EXPECT_EQ(result->certificateDatas(),
            std::vector<PFData>{teacher->mentorixActiveIdentity()->certificate()->dataRepresentation()});

  // Without a class the hub no longer listens for such requests: the
  // student's request times out.
  PFErrorRef error;
  ASSERT_TRUE(hub->setActiveCourseIdentifier(nullptr, &error));
  auto unanswered = ask(5.0);
  // Draining the loop first lets the request go out and its timer start while the clock stands
  // still. It must still be open then, neither answered nor refused; advancing exactly 5.0 seconds
  // reaches the timeout, and it ends with code 32 and no result.
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_FALSE(unanswered->isFinished());
  clock.advance(5.0);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return unanswered->isFinished(); }));
  ASSERT_TRUE(unanswered->error());
  EXPECT_EQ(unanswered->error()->code(), 32);
  EXPECT_EQ(unanswered->resultObject(), nullptr);
  studentClient->invalidate();
}

TEST_F(HubRelayonTest, AnUntrustedDirectoryStudentOnTheLocalNetworkIsFlushedAndFetchedOverTheRelay) {
  activate();
  // Another device of the student's account hears what the relay carries to it.
  auto listener = std::make_shared<LSKServiceClientRelayonPrimitives>(relay.clientFor(studentAccount));
  std::vector<std::string> heard;
  auto observation = listener->observeIncomingMessages(
      [&](const PFValue::Dictionary&, const std::string& source, const std::string&, LSKRelayonPrimitives::Responder) {
        heard.push_back(source);
      });
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    // Two sessions on the student's account: the simulated device's link and this listener.
    // Without the wait, the flush could be sent before the listener is on the relay and go
    // unheard.
    return relay.broker->sessionCountForAccount(lsk_relay_test::addressOf(kHubRelayStudent)) == 2;
  }));
  std::optional<LSKClassAddress> address;
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return (address = mxk_localClassAddress(*hub)).has_value(); }));

  // A new device of the directory student "s1", not yet trusted by the class.
  auto stranger = mxk_daemon_test::makeIdentity("member: VSM s1 A");
  auto scripted = mxk_test::ScriptedDevice::make();
  // "s1" ties the device to the directory student, whose account the hub then looks up. The fetch
  // recorded below names "exchange-7" and not "device-new", so it is the trusted exchange
  // identifier that is passed on as the device's.
  scripted->properties = {{"identifier", PFValue("device-new")},
                          {LSKDeviceUserIdentifierKey, PFValue("s1")},
                          {LSKDeviceTrustedExchangeIdentifierKey, PFValue("exchange-7")}};
  LSKDeviceCredentials credentials;
  credentials.identity = stranger;
  // The device trusts the class's teacher, so the handshake succeeds on its side. The distrust is
  // one-sided: the class does not know the certificate of this new identity.
  credentials.trustedCertificates = {roster->classIdentity->certificate()};
  LSKTLSDeviceTransportConnector connector;
  bool dialled = false;
  // An ASSERT in this lambda leaves only the lambda. On a failed dial, dialled stays false and the
  // wait below fails the test.
  connector.connectToAddress(*address, credentials, [&](KXTTransportRef transport, LSKCertificateRef, PFErrorRef error) {
    ASSERT_NE(transport, nullptr) << PFVerboseDescription(error);
    scripted->server()->connectWithClientTransport(transport);
    dialled = true;
  });
  // The teacher's account tells the student's account to flush, and the
  // student counts as authorizing; the device never reaches the class.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return dialled && !heard.empty(); }));
  EXPECT_EQ(heard.front(), lsk_relay_test::addressOf(kHubRelayTeacher));
  EXPECT_FALSE(hub->authorizingDevices().empty());
  // Then its certificates are fetched over the relay, once.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !fetches.empty(); }));
  // Comparing the whole list also checks the number: a second fetch for the same connection would
  // add an entry and fail here.
  EXPECT_EQ(fetches, std::vector<std::string>{std::string(kHubRelayStudent) + " exchange-7 s1"});
  EXPECT_TRUE(hub->connectedDevices().empty());
  // The observer's lambda writes into the local heard, so it is cancelled before the test returns
  // and heard goes away.
  if (observation) observation->cancel();
  scripted->dropConnections();
  listener->client()->invalidate();
}
