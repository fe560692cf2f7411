// The PIN invitation session against the hub: simulated devices invited over
// in-process pairs (the hub hands the session their transports), answers of
// the devices' students and crafted ones (a device certificate, a student
// the catalog has). What a guessing device gets (refusals counted, tries
// capped per connection and per session), what the catalog gets (nothing
// before the commit, nobody overwritten, anchors added), what a failed
// enrolment tells the device, and how the session starts, is cancelled and
// ends. Also the standalone invitation and the class-card requests.
#include <gtest/gtest.h>

#include <fstream>

#include "MentorixKit/classsession/MXKBeamcastClassInfoForInvitationSessionOperation.h"
#include "MentorixKit/classsession/MXKBroadcastCourseInvitationOperation.h"
#include "MentorixKit/classsession/MXKCreateCourseInvitationOperation.h"
#include "MentorixKit/classsession/MXKExternalDisplayClassInfoForInvitationSessionOperation.h"
#include "MentorixKit/classsession/MXKInvitationHandlerEnvironment.h"
#include "MentorixKit/classsession/tests/MXKDeviceConnectionTestSupport.h"
#include "MentorixKit/classsession/tests/MXKLessonaryManagerTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/storage/MXKStudentImageStore.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/testing/MXKTestImages.h"
#include "MentorixKit/protocol/MXKCreateCourseInvitationResultObject.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKInvitationSessionState.h"
#include "MentorixKit/protocol/tests/MXKDaemonTestPrimitives.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceState.h"

namespace {

bool isMXKError(const PFErrorRef& error, long code) { return error && error->isErrorWithDomainCode(MXKErrorDomain, code); }

using Operation = MXKBroadcastCourseInvitationOperation;

// What a device heard of its invitation.
class InvitationOutcomeObserver : public LSKSimulatedDeviceObserver {
 public:
  int enrolled = 0;
  int failed = 0;
  void simulatedDeviceDidEnrol(LSKSimulatedDevice&, const LSKSimulatedEnrolment&) override { ++enrolled; }
  void simulatedDeviceInvitationDidFail(LSKSimulatedDevice&, const PFErrorRef&) override { ++failed; }
};

// The hub's delegate, with the class-card requests it passes on.
class ClassCardRecordingDelegate : public mxk_hub_test::RecordingHubDelegate {
 public:
  void lessonaryManagerWantsToBeamcastClassInfoForInvitationSessionWithRouteUID(MXKLessonaryManager&,
                                                                                const std::string& route) override {
    events.push_back("beamcast '" + route + "'");
  }
  void lessonaryManagerWantsToExternalDisplayClassInfoForInvitationSessionToScreenWithIdentifier(
      MXKLessonaryManager&, const std::string& screen) override {
    events.push_back("display '" + screen + "'");
  }
};

struct InvitedDevice {
  std::shared_ptr<LSKSimulatedDevice> device;
  std::shared_ptr<InvitationOutcomeObserver> outcome = std::make_shared<InvitationOutcomeObserver>();
  MXKInvitationConnectionManagerRef manager;
};

class BroadcastInvitationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    primitives = MXKTestPrimitives::install();
    // The floods below meet the fewest waiting places a session has.
    setConnectionLimit(static_cast<std::int64_t>(Operation::kMaximumWaitingDevices));
    parts = mxk_hub_test::makeHub(mxk_hub_test::withoutScreen());
    parts.hub->setDelegate(delegate);
    hub = parts.hub;
    installEnvironment(nullptr);
    physics = parts.addCourse("Physics", {});
    ivy = inCourse("s-ivy");
    jo = inCourse("s-jo");
    for (const auto& student : {ivy, jo}) parts.addStudent(student);
    physics = parts.setStudents(physics, {ivy, jo});
    auto named = parts.controller->studentWithIdentifier(ivy)->copy();
    named->setDisplayName("Ivy Original");
    parts.controller->upsertStudent(named);
    PFErrorRef error;
    ASSERT_TRUE(hub->setActiveCourseIdentifier(physics->courseIdentifier(), &error)) << PFVerboseDescription(error);
  }
  void TearDown() override {
    if (operation && !operation->isFinished()) {
      operation->cancel();
      PFRunMainLoopUntil([&] { return operation->isFinished(); });
      clock.advance(Operation::kForcedFinishTimeOut + 1);
      PFRunMainLoopUntil([&] { return operation->isFinished(); });
    }
    devices.clear();
    PFErrorRef ignored;
    EXPECT_TRUE(hub->setActiveCourseIdentifier(nullptr, &ignored));
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
  }
  void installEnvironment(std::function<std::shared_ptr<LSKKeychain>()> keychain) {
    std::weak_ptr<MXKLessonaryManager> weakHub = hub;
    mxk_installInvitationHandlerEnvironment(
        {.lessonaryManager = [weakHub] { return weakHub.lock(); }, .keychain = std::move(keychain)});
  }
  void setConnectionLimit(std::int64_t limit) {
    primitives->defaults->setObjectForKey(PFValue(limit), "MaxConcurrentConnections");
  }
  std::string inCourse(const std::string& base) const { return base + "/" + physics->courseIdentifier()->stringValue(); }

  std::shared_ptr<Operation> start(const std::string& PIN, bool autoEnroll = false) {
    auto request = std::make_shared<MXKBroadcastCourseInvitationRequest>();
    request->setPin(PIN);
    request->setAutoEnrollStudents(autoEnroll);
    PFErrorRef error;
    EXPECT_TRUE(Operation::validateRequest(request, &error));
    auto started = std::make_shared<Operation>(request);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(started);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return started->isFinished() || hub->invitationSessionIsActive(); }));
    return started;
  }
  // A device whose student types `PIN` (none: leaves the invitation
  // showing), handed to the session as the hub hands it a transport.
  InvitedDevice& invite(std::optional<std::string> PIN, double answerDelay = 0.5) {
    InvitedDevice invited;
    LSKSimulatedDevice::Configuration configuration;
    configuration.profile = LSKSimulatedDeviceProfile::tabletProfile(static_cast<int>(devices.size()) + 1);
    configuration.user = std::make_shared<LSKScriptedStudentUser>(std::move(PIN));
    configuration.timers = std::make_shared<LSKRunLoopTimerPrimitives>();
    configuration.invitationAnswerDelay = answerDelay;
    invited.device =
        LSKSimulatedDevice::deviceWithHome(parts.folder + "/device-" + std::to_string(devices.size()), configuration)
            .value();
    invited.device->addObserver(invited.outcome);
    std::shared_ptr<KXTInProcessTransport> teacherEnd, deviceEnd;
    KXTInProcessTransport::makePair(&teacherEnd, &deviceEnd);
    invited.device->serveConnection(deviceEnd);
    const auto before = operation->invitationConnectionManagers().size();
    operation->invitationSessionDidAddNewInvitationTransport(teacherEnd);
    EXPECT_EQ(operation->invitationConnectionManagers().size(), before + 1);
    if (operation->invitationConnectionManagers().size() > before)
      invited.manager = operation->invitationConnectionManagers().back();
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return invited.device->runningOperationCount() == 1; }));
    devices.push_back(std::move(invited));
    return devices.back();
  }
  // A connection that never answers the hello: its far end is held open
  // and never read. False when the session refused it at the door.
  bool connectSilently() {
    std::shared_ptr<KXTInProcessTransport> teacherEnd, deviceEnd;
    KXTInProcessTransport::makePair(&teacherEnd, &deviceEnd);
    silentEnds.push_back(deviceEnd);
    operation->invitationSessionDidAddNewInvitationTransport(teacherEnd);
    const auto& managers = operation->invitationConnectionManagers();
    return !managers.empty() && managers.back()->client()->transport() == teacherEnd;
  }
  // A device that welcomes the hello and shows the invitation; its answers
  // are the test's (`answer`).
  InvitedDevice showingDevice() {
    auto device = mxk_test::ScriptedDevice::make();
    device->answer = [](mxk_test::ScriptedOperation&) {};
    std::shared_ptr<KXTInProcessTransport> teacherEnd, deviceEnd;
    KXTInProcessTransport::makePair(&teacherEnd, &deviceEnd);
    device->server()->connectWithClientTransport(deviceEnd);
    scriptedDevices.push_back(device);
    operation->invitationSessionDidAddNewInvitationTransport(teacherEnd);
    InvitedDevice invited;
    invited.manager = operation->invitationConnectionManagers().back();
    EXPECT_EQ(invited.manager->client()->transport(), teacherEnd);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return device->requestClasses.size() == 1; })) << "the invitation is shown";
    return invited;
  }
  // Time passing as it does, a second at a time, each turn's work done
  // before the next second.
  void passTime(double seconds) {
    for (; seconds > 0; seconds -= 1) {
      clock.advance(std::min(seconds, 1.0));
      EXPECT_TRUE(PFRunMainLoopUntilIdle());
    }
  }
  void endSession() {
    if (!operation || operation->isFinished()) return;
    operation->cancel();
    PFRunMainLoopUntil([&] { return operation->isFinished(); });
    clock.advance(Operation::kForcedFinishTimeOut + 1);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    silentEnds.clear();
    scriptedDevices.clear();
  }
  void studentsAnswer() {
    clock.advance(1.0);
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
  }
  // An answer as the connection would hand it on: the PIN, the student
  // and the certificate of the device's secured transport.
  bool answer(const InvitedDevice& invited, const std::string& PIN, const std::string& student,
              const std::string& displayName = "Someone", bool withCertificate = true,
              std::optional<std::string> imageIdentifier = std::nullopt, std::optional<PFData> imageData = std::nullopt) {
    auto response = std::make_shared<MXKCourseInvitationResponse>();
    response->pin = PIN;
    response->student = std::make_shared<MXKStudent>(student);
    response->student->setDisplayName(displayName);
    response->student->setImageIdentifier(std::move(imageIdentifier));
    response->imageData = std::move(imageData);
    if (withCertificate) {
      auto identity = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("member." + student));
      response->publicCertificate = identity->certificate();
      certificates[student] = identity->certificate();
    }
    return operation->invitationConnectionManagerValidateInvitationResponse(invited.manager, response);
  }
  void commit(const std::vector<std::string>& approved) {
    PFValue::Array identifiers;
    for (const auto& identifier : approved) identifiers.emplace_back(identifier);
    operation->processNotificationWithName(
        MXKBroadcastCourseInvitationCommitChangesNotificationName,
        {{MXKBroadcastCourseInvitationApprovedStudentIdentifiersUserInfoKey, PFValue(std::move(identifiers))}});
  }
  MXKPersistentIDSet anchorsOf(const std::string& student) const {
    return parts.controller->credentialAccessSessionStudentCertificatePersistentIDsForCourseWithIdentifierStudentIdentifier(
        nullptr, *physics->courseIdentifier(), student);
  }
  std::vector<std::string> studentsOfPhysics() const {
    return parts.controller->courseWithIdentifier(*physics->courseIdentifier())
        ->studentIdentifiers()
        .value_or(std::vector<std::string>{});
  }
  bool courseHas(const std::string& student) const {
    auto students = studentsOfPhysics();
    return std::find(students.begin(), students.end(), student) != students.end();
  }

  PFScopedManualClock clock;
  std::shared_ptr<MXKTestPrimitives> primitives;
  mxk_hub_test::HubParts parts;
  std::shared_ptr<ClassCardRecordingDelegate> delegate = std::make_shared<ClassCardRecordingDelegate>();
  std::shared_ptr<MXKLessonaryManager> hub;
  std::shared_ptr<MXKCourse> physics;
  std::string ivy, jo;
  std::shared_ptr<Operation> operation;
  std::deque<InvitedDevice> devices;
  std::map<std::string, LSKCertificateRef> certificates;
  std::vector<std::shared_ptr<KXTInProcessTransport>> silentEnds;
  std::vector<std::shared_ptr<mxk_test::ScriptedDevice>> scriptedDevices;
};

TEST_F(BroadcastInvitationTest, WrongAndNonDigitPINsAreRefusedCountedAndCapped) {
  operation = start("0427");
  ASSERT_TRUE(hub->invitationSessionIsActive());
  ASSERT_NE(operation->invitation(), nullptr);
  EXPECT_EQ(operation->invitation()->courseName(), "Physics");

  // Students who type a wrong PIN, and letters: their devices hear the PIN
  // was wrong; nothing is taken and nothing is written.
  auto& wrong = invite("9999");
  auto& letters = invite("04a7");
  auto& short_ = invite("427");
  studentsAnswer();
  ASSERT_TRUE(PFRunMainLoopUntil(
      [&] { return wrong.outcome->failed == 1 && letters.outcome->failed == 1 && short_.outcome->failed == 1; }));
  EXPECT_EQ(operation->refusedAnswerCount(), 3);
  EXPECT_EQ(operation->wrongPINCount(), 3);
  EXPECT_TRUE(operation->inviteesByStudentIdentifier().empty());
  EXPECT_EQ(operation->currentState()->refusedAnswerCount(), 3);
  for (const auto& invited : devices) EXPECT_TRUE(invited.device->state().enrolments().empty());

  // One connection may guess three times, then it is closed: a device
  // that lets its student try again on the same invitation.
  auto keepsTrying = mxk_test::ScriptedDevice::make();
  keepsTrying->answer = [](mxk_test::ScriptedOperation&) {};
  std::shared_ptr<KXTInProcessTransport> guesserEnd, keepsTryingEnd;
  KXTInProcessTransport::makePair(&guesserEnd, &keepsTryingEnd);
  keepsTrying->server()->connectWithClientTransport(keepsTryingEnd);
  operation->invitationSessionDidAddNewInvitationTransport(guesserEnd);
  InvitedDevice guesser;
  guesser.manager = operation->invitationConnectionManagers().back();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !keepsTrying->requestClasses.empty(); }));
  const auto stillOpen = [&] {
    const auto& managers = operation->invitationConnectionManagers();
    return std::find(managers.begin(), managers.end(), guesser.manager) != managers.end();
  };
  EXPECT_FALSE(answer(guesser, "1111", inCourse("s-guess")));
  EXPECT_FALSE(answer(guesser, "abcd", inCourse("s-guess")));  // never read as 0000
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(stillOpen()) << "two wrong tries leave the connection open";
  EXPECT_FALSE(answer(guesser, "0000", inCourse("s-guess")));
  EXPECT_EQ(operation->refusedAnswerCount(), 6);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !stillOpen(); }));

  // The whole session may guess kWrongPINsPerSession times: after that even
  // the right PIN is refused, and no device is taken in.
  auto& late = invite(std::nullopt);
  while (operation->wrongPINCount() < Operation::kWrongPINsPerSession) {
    auto& next = invite(std::nullopt);
    for (int tries = 0; tries < 2 && operation->wrongPINCount() < Operation::kWrongPINsPerSession; ++tries)
      EXPECT_FALSE(answer(next, "5555", inCourse("s-guess")));
  }
  EXPECT_TRUE(operation->isLockedOut());
  EXPECT_FALSE(answer(late, "0427", inCourse("s-late")));
  EXPECT_TRUE(operation->inviteesByStudentIdentifier().empty());
  EXPECT_EQ(operation->refusedAnswerCount(), Operation::kWrongPINsPerSession + 1);
  std::shared_ptr<KXTInProcessTransport> teacherEnd, deviceEnd;
  KXTInProcessTransport::makePair(&teacherEnd, &deviceEnd);
  const auto count = operation->invitationConnectionManagers().size();
  operation->invitationSessionDidAddNewInvitationTransport(teacherEnd);
  EXPECT_EQ(operation->invitationConnectionManagers().size(), count) << "a new device is not taken in";
  EXPECT_FALSE(parts.controller->studentWithIdentifier(inCourse("s-late")));
}

TEST_F(BroadcastInvitationTest, ACommitEnrolsApprovedDevicesWithoutOverwritingAnyoneOrTheirCertificates) {
  // The course already trusts a device of each of its students.
  auto ivyDevice = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("member.ivy-tablet"));
  auto joDevice = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("member.jo-tablet"));
  parts.trustCertificate(physics, ivy, *ivyDevice->certificate());
  parts.trustCertificate(physics, jo, *joDevice->certificate());
  const auto ivyAnchors = anchorsOf(ivy);
  const auto joAnchors = anchorsOf(jo);
  ASSERT_EQ(ivyAnchors.size(), 1u);

  operation = start("0427");
  auto& newcomer = invite(std::nullopt);
  auto& impostor = invite(std::nullopt);
  auto& unapproved = invite(std::nullopt);
  const std::string fresh = inCourse("s-new");
  ASSERT_TRUE(answer(newcomer, "0427", fresh, "New Student"));
  // Another device claims Ivy, under another name.
  ASSERT_TRUE(answer(impostor, "0427", ivy, "Mallory"));
  ASSERT_TRUE(answer(unapproved, "0427", inCourse("s-later")));
  EXPECT_EQ(operation->inviteesByStudentIdentifier().size(), 3u);
  // Nothing is written before the teacher commits.
  EXPECT_EQ(parts.controller->studentWithIdentifier(fresh), nullptr);
  EXPECT_EQ(studentsOfPhysics(), (std::vector<std::string>{ivy, jo}));

  commit({fresh, ivy, inCourse("s-nobody")});
  // The devices prove they are there; each enrolled one hears so and ends
  // its invitation; then the session ends.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  EXPECT_EQ(operation->error(), nullptr) << PFVerboseDescription(operation->error());
  EXPECT_FALSE(hub->invitationSessionIsActive());
  EXPECT_EQ(newcomer.outcome->enrolled, 1);
  EXPECT_EQ(impostor.outcome->enrolled, 1);
  EXPECT_EQ(unapproved.outcome->enrolled, 0);

  EXPECT_TRUE(courseHas(fresh));
  EXPECT_TRUE(courseHas(ivy));
  EXPECT_TRUE(courseHas(jo));
  EXPECT_FALSE(courseHas(inCourse("s-later")));
  EXPECT_FALSE(courseHas(inCourse("s-nobody")));
  auto written = parts.controller->studentWithIdentifier(fresh);
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->displayName(), "New Student");
  // Ivy's record is the catalog's, not the device's.
  ASSERT_NE(parts.controller->studentWithIdentifier(ivy), nullptr);
  EXPECT_EQ(parts.controller->studentWithIdentifier(ivy)->displayName(), "Ivy Original");

  // Certificates: the newcomer's is its anchor; Ivy keeps her device's and
  // gains the new one; Jo's are untouched.
  auto keychain = LSKKeychainProvider::sharedProvider().keychain();
  auto newAnchors = anchorsOf(fresh);
  ASSERT_EQ(newAnchors.size(), 1u);
  auto stored = keychain->certificateWithPersistentID(*newAnchors.begin());
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->dataRepresentation(), certificates[fresh]->dataRepresentation());
  auto ivyNow = anchorsOf(ivy);
  EXPECT_EQ(ivyNow.size(), 2u);
  for (const auto& id : ivyAnchors) EXPECT_EQ(ivyNow.count(id), 1u);
  EXPECT_EQ(anchorsOf(jo), joAnchors);
}

TEST_F(BroadcastInvitationTest, AStudentWhoseCertificateCannotBeKeptIsToldItFailedAndIsNotEnrolled) {
  struct Row {
    const char* name;
    bool brokenKeychain;
    bool withCertificate;
  };
  const Row rows[] = {{"the keychain refuses the certificate", true, true},
                      {"the device brought no certificate", false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.brokenKeychain) {
      // A keychain folder under a plain file: nothing can be added.
      const std::string blocker = parts.folder + "/not-a-folder";
      std::ofstream(blocker) << "x";
      auto broken = std::make_shared<LSKKeychain>(blocker + "/Keychains");
      installEnvironment([broken] { return broken; });
    } else {
      installEnvironment(nullptr);
    }
    operation = start("0427");
    auto& invited = invite(std::nullopt);
    const std::string student = inCourse(std::string("s-") + (row.brokenKeychain ? "a" : "b"));
    ASSERT_TRUE(answer(invited, "0427", student, "Someone", row.withCertificate));
    commit({student});
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    EXPECT_EQ(operation->error(), nullptr);
    EXPECT_EQ(invited.outcome->failed, 1);
    EXPECT_EQ(invited.outcome->enrolled, 0);
    EXPECT_TRUE(invited.device->state().enrolments().empty());
    EXPECT_FALSE(courseHas(student));
    EXPECT_EQ(parts.controller->studentWithIdentifier(student), nullptr);
    EXPECT_TRUE(anchorsOf(student).empty());
  }
}

TEST_F(BroadcastInvitationTest, AutomaticEnrolmentAddsEachRightAnswerAtOnce) {
  operation = start("0427", true);
  auto& first = invite(std::nullopt);
  const std::string student = inCourse("s-auto");
  ASSERT_TRUE(answer(first, "0427", student));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return first.outcome->enrolled == 1; }));
  EXPECT_TRUE(courseHas(student));
  EXPECT_EQ(anchorsOf(student).size(), 1u);
  EXPECT_TRUE(hub->invitationSessionIsActive()) << "the session goes on";
  // The device left with its enrolment.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->inviteesByStudentIdentifier().empty(); }));
  commit({});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  EXPECT_EQ(operation->error(), nullptr);
}

TEST_F(BroadcastInvitationTest, AnInviteesPictureIsKeptWithItsAnswerUnlessItIsNoPicture) {
  operation = start("0427");
  // A device whose student types the PIN sends the user's picture with it.
  auto& device = invite("0427");
  studentsAnswer();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->inviteesByStudentIdentifier().size() == 1; }));
  const auto& state = device.device->state();
  ASSERT_FALSE(state.userImageData().empty());
  const auto& sent = operation->inviteesByStudentIdentifier().begin()->second->student();
  EXPECT_EQ(sent->imageIdentifier(), state.userImageIdentifier());
  EXPECT_EQ(MXKStudentImageStore::sharedStore()->fetchStoredImageDataWithIdentifier(state.userImageIdentifier()),
            state.userImageData());
  // What the app finds in the shared folder.
  EXPECT_EQ(MXKStudentImageStore().fetchStoredImageDataWithIdentifier(state.userImageIdentifier()),
            state.userImageData());

  // Answers whose picture is not kept name none, so the device's picture is
  // fetched once it pairs; the answer itself is taken.
  PFData tooLarge = state.userImageData();
  tooLarge.resize(MXKStudentImageStore::kMaximumDeviceImageBytes + 1);
  const PFData jpeg = mxk_testJPEGOfSize(8, 8);
  struct Case {
    const char* what;
    std::optional<PFData> data;
    bool kept;
  };
  const Case cases[] = {
      {"a JPEG picture", jpeg, true},
      {"no picture", std::nullopt, false},
      {"text", PFData{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'}, false},
      {"a picture over the size limit", tooLarge, false},
  };
  auto& crafted = invite(std::nullopt);
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string student = inCourse("s-pictured-" + std::to_string(++index));
    const std::string imageIdentifier = "picture-of-" + student;
    ASSERT_TRUE(answer(crafted, "0427", student, "Someone", true, imageIdentifier, c.data));
    // Kept when the loop turns, with any other answer of the same turn.
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
    const auto& invitee = operation->inviteesByStudentIdentifier().at(student)->student();
    EXPECT_EQ(invitee->imageIdentifier(), c.kept ? std::optional<std::string>(imageIdentifier) : std::nullopt);
    EXPECT_EQ(MXKStudentImageStore().fetchStoredImageDataWithIdentifier(imageIdentifier),
              c.kept ? c.data : std::nullopt);
  }
  // A burst: answers of one turn, kept or not each as it would be alone.
  std::vector<std::string> burst;
  for (const auto& c : cases) {
    burst.push_back(inCourse("s-burst-" + std::to_string(burst.size())));
    ASSERT_TRUE(answer(crafted, "0427", burst.back(), "Someone", true, "picture-of-" + burst.back(), c.data));
  }
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  for (std::size_t i = 0; i < burst.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const std::string imageIdentifier = "picture-of-" + burst[i];
    EXPECT_EQ(operation->inviteesByStudentIdentifier().at(burst[i])->student()->imageIdentifier(),
              cases[i].kept ? std::optional<std::string>(imageIdentifier) : std::nullopt);
    EXPECT_EQ(MXKStudentImageStore().fetchStoredImageDataWithIdentifier(imageIdentifier),
              cases[i].kept ? cases[i].data : std::nullopt);
  }
  commit({});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
}

TEST_F(BroadcastInvitationTest, StartingCancellingAndLateArrivals) {
  // A second session while one runs.
  operation = start("0427");
  auto second = start("1234");
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return second->isFinished(); }));
  EXPECT_TRUE(isMXKError(second->error(), MXKErrorCodeAlreadyInInvitationMode));

  // Cancelled with a device still invited: its connection is closed and the
  // handler ends with 404.
  auto& waiting = invite(std::nullopt);
  operation->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(operation->error(), KXTErrorCancelled));
  EXPECT_FALSE(hub->invitationSessionIsActive());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return waiting.device->runningOperationCount() == 0; }));
  // A transport that comes after the end is closed at once.
  std::shared_ptr<KXTInProcessTransport> teacherEnd, deviceEnd;
  KXTInProcessTransport::makePair(&teacherEnd, &deviceEnd);
  operation->invitationSessionDidAddNewInvitationTransport(teacherEnd);
  EXPECT_TRUE(operation->invitationConnectionManagers().empty());
  EXPECT_TRUE(operation->currentState()->isSessionComplete());

  // Without an active class.
  PFErrorRef error;
  ASSERT_TRUE(hub->setActiveCourseIdentifier(nullptr, &error));
  auto inactive = start("0427");
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return inactive->isFinished(); }));
  EXPECT_TRUE(isMXKError(inactive->error(), MXKErrorCodeCourseNotActive));
}

TEST_F(BroadcastInvitationTest, ApprovedDevicesThatAreGoneOrSilentAreLeftOut) {
  operation = start("0427");
  auto& gone = invite(std::nullopt);
  const std::string left = inCourse("s-gone");
  ASSERT_TRUE(answer(gone, "0427", left));
  // A device that never answers the online check.
  auto silentDevice = mxk_test::ScriptedDevice::make();
  silentDevice->answer = [](mxk_test::ScriptedOperation&) {};
  std::shared_ptr<KXTInProcessTransport> teacherEnd, deviceEnd;
  KXTInProcessTransport::makePair(&teacherEnd, &deviceEnd);
  silentDevice->server()->connectWithClientTransport(deviceEnd);
  operation->invitationSessionDidAddNewInvitationTransport(teacherEnd);
  InvitedDevice silent;
  silent.manager = operation->invitationConnectionManagers().back();
  const std::string quiet = inCourse("s-silent");
  ASSERT_TRUE(answer(silent, "0427", quiet));

  // The first device is gone before it can prove it is there.
  gone.device->dropConnections();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->inviteesByStudentIdentifier().size() == 1; }));
  commit({left, quiet});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return silentDevice->requestClasses.size() == 2; }));
  clock.advance(Operation::kOnlineVerificationTimeOut - 1);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(hub->invitationSessionIsActive()) << "the session waits for the approved device";
  EXPECT_FALSE(operation->isFinished());
  clock.advance(2);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  EXPECT_EQ(operation->error(), nullptr) << PFVerboseDescription(operation->error());
  EXPECT_FALSE(hub->invitationSessionIsActive());
  for (const auto& student : {left, quiet}) {
    EXPECT_FALSE(courseHas(student));
    EXPECT_EQ(parts.controller->studentWithIdentifier(student), nullptr);
  }
}

// Rolling floods of connections that never answer the hello, each at its
// rate on the manual clock, the waiting devices already at their bound when
// a student's device comes. The device shows the invitation and its student
// types the PIN seconds later (or tries a wrong one first): its answer is
// taken (the student is an invitee), and the flood only ever pushes out its
// own. (Enrolment itself needs a device certificate, which in-process pairs
// do not carry; the daemon's flood test enrols over loopback TLS.)
TEST_F(BroadcastInvitationTest, ARollingFloodOfSilentConnectionsPushesOutOnlyItsOwn) {
  struct Flood {
    const char* name;
    double perSecond;
    double typingDelay;
    bool wrongPINFirst;
  };
  const Flood floods[] = {
      {"30 a second, typed 8 s late", 30, 8, false},
      {"100 a second, typed 2 s late", 100, 2, false},
      {"100 a second, typed 8 s late", 100, 8, false},
      {"30 a second, a wrong PIN at once, the right one 8 s late", 30, 8, true},
  };
  const std::size_t bound = Operation::kMaximumWaitingDevices;
  for (const auto& flood : floods) {
    SCOPED_TRACE(flood.name);
    operation = start("0427");
    const double step = 1.0 / flood.perSecond;
    std::size_t sent = 0;
    const auto floodFor = [&](double seconds) {
      for (double elapsed = 0; elapsed < seconds; elapsed += step) {
        clock.advance(step);
        ASSERT_TRUE(connectSilently()) << "a silent newcomer takes a silent one's place";
        ++sent;
        ASSERT_TRUE(PFRunMainLoopUntilIdle());
        ASSERT_LE(operation->invitationConnectionManagers().size(), bound + 1);
      }
    };
    floodFor(bound * step + 1);
    ASSERT_EQ(operation->invitationConnectionManagers().size(), bound);

    const std::string student = inCourse("s-late-" + std::to_string(&flood - floods));
    if (flood.wrongPINFirst) {
      auto late = showingDevice();
      EXPECT_FALSE(answer(late, "0000", student));
      floodFor(flood.typingDelay);
      ASSERT_NE(late.manager->client()->state(), KXTTaskClient::State::Invalidated);
      EXPECT_TRUE(answer(late, "0427", student));
      EXPECT_EQ(operation->inviteesByStudentIdentifier().count(student), 1u);
    } else {
      auto& late = invite(std::string("0427"), flood.typingDelay);
      floodFor(flood.typingDelay - step);
      EXPECT_TRUE(operation->inviteesByStudentIdentifier().empty()) << "the student is still typing";
      floodFor(1);
      EXPECT_EQ(operation->inviteesByStudentIdentifier().size(), 1u) << "the answer was taken";
      EXPECT_EQ(late.outcome->failed, 0);
    }
    EXPECT_GT(sent, 2 * bound);
    endSession();
  }
}

// A class's devices all come at once: the session has a waiting place for
// every device the class may hold, so none is pushed out while the daemon
// still sends their hellos; only a device beyond that pushes out the
// longest waiting silent one. A class without a limit keeps a bound.
TEST_F(BroadcastInvitationTest, AClassWhoseDevicesAllComeAtOnceKeepsEveryOneWhileTheySayHello) {
  struct Case {
    std::int64_t connectionLimit;
    std::size_t waitingPlaces;
    bool flood;
  };
  const Case cases[] = {{10, Operation::kMaximumWaitingDevices, false},
                        {100, 100, true},
                        {-1, Operation::kMaximumWaitingDevicesWithoutConnectionLimit, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connectionLimit);
    setConnectionLimit(c.connectionLimit);
    operation = start("0427");
    EXPECT_EQ(operation->maximumWaitingDevices(), c.waitingPlaces);
    if (c.flood) {
      for (std::size_t i = 0; i < c.waitingPlaces; ++i) ASSERT_TRUE(connectSilently());
      ASSERT_TRUE(PFRunMainLoopUntilIdle());
      const auto kept = operation->invitationConnectionManagers();
      ASSERT_EQ(kept.size(), c.waitingPlaces) << "every device of the class keeps its place";
      for (const auto& manager : kept) EXPECT_NE(manager->client()->state(), KXTTaskClient::State::Invalidated);
      ASSERT_TRUE(connectSilently());
      ASSERT_TRUE(PFRunMainLoopUntilIdle());
      EXPECT_EQ(kept.front()->client()->state(), KXTTaskClient::State::Invalidated) << "the longest waiting went";
      EXPECT_NE(kept[1]->client()->state(), KXTTaskClient::State::Invalidated);
      EXPECT_EQ(operation->invitationConnectionManagers().size(), c.waitingPlaces);
    }
    endSession();
  }
}

// Devices showing the invitation are kept for the time a PIN takes to type:
// while every waiting device is one of them, a newcomer is refused at the
// door; once their students have had that long, a newcomer pushes out the
// longest waiting. A device that has begun to answer is never pushed out.
TEST_F(BroadcastInvitationTest, DevicesShowingTheInvitationAreKeptForTheTimeAPINTakesToType) {
  PFLogCapture logs;
  operation = start("0427");
  std::vector<InvitedDevice> showing;
  auto answering = showingDevice();
  EXPECT_FALSE(answer(answering, "1111", inCourse("s-guess")));
  for (std::size_t i = 1; i < Operation::kMaximumWaitingDevices; ++i) showing.push_back(showingDevice());
  passTime(Operation::kTypingTime - 1);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_FALSE(connectSilently());
  EXPECT_TRUE(logs.contains("Refusing a device"));
  EXPECT_EQ(operation->invitationConnectionManagers().size(), Operation::kMaximumWaitingDevices);

  passTime(1);
  ASSERT_TRUE(connectSilently());
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(showing[0].manager->client()->state(), KXTTaskClient::State::Invalidated) << "the longest showing went";
  EXPECT_NE(showing[1].manager->client()->state(), KXTTaskClient::State::Invalidated);
  EXPECT_NE(answering.manager->client()->state(), KXTTaskClient::State::Invalidated) << "it has begun to answer";
  // The silent newcomer goes before any device that shows the invitation.
  ASSERT_TRUE(connectSilently());
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_NE(showing[1].manager->client()->state(), KXTTaskClient::State::Invalidated);
  EXPECT_EQ(operation->invitationConnectionManagers().size(), Operation::kMaximumWaitingDevices);
}

TEST_F(BroadcastInvitationTest, ClassCardsNeedARunningSession) {
  auto run = [](std::shared_ptr<MXKMentorixTaskOperation> card) {
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(card);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return card->isFinished(); }));
    return card->error();
  };
  auto beamcast = std::make_shared<MXKBeamcastClassInfoForInvitationSessionRequest>();
  beamcast->setRouteUID("route-1");
  auto display = std::make_shared<MXKExternalDisplayClassInfoForInvitationSessionRequest>();
  EXPECT_TRUE(isMXKError(run(std::make_shared<MXKBeamcastClassInfoForInvitationSessionOperation>(beamcast)),
                                 MXKErrorCodeNoActiveInvitationSession));
  EXPECT_TRUE(isMXKError(run(std::make_shared<MXKExternalDisplayClassInfoForInvitationSessionOperation>(display)),
                                 MXKErrorCodeNoActiveInvitationSession));
  EXPECT_EQ(delegate->count("beamcast 'route-1'"), 0u);

  operation = start("0427");
  EXPECT_EQ(run(std::make_shared<MXKBeamcastClassInfoForInvitationSessionOperation>(beamcast)), nullptr);
  EXPECT_EQ(run(std::make_shared<MXKExternalDisplayClassInfoForInvitationSessionOperation>(display)), nullptr);
  beamcast->setRouteUID(std::nullopt);
  display->setScreenIdentifier("screen-2");
  EXPECT_EQ(run(std::make_shared<MXKBeamcastClassInfoForInvitationSessionOperation>(beamcast)), nullptr);
  EXPECT_EQ(run(std::make_shared<MXKExternalDisplayClassInfoForInvitationSessionOperation>(display)), nullptr);
  EXPECT_EQ(delegate->count("beamcast 'route-1'"), 1u);
  EXPECT_EQ(delegate->count("display ''"), 1u) << "no screen stops the showing";
  EXPECT_EQ(delegate->count("beamcast ''"), 1u);
  EXPECT_EQ(delegate->count("display 'screen-2'"), 1u);

  PFErrorRef error;
  EXPECT_FALSE(MXKBeamcastClassInfoForInvitationSessionOperation::validateRequest(display, &error));
  EXPECT_EQ(PFValue(error->userInfo())[kLSKInvalidParameterErrorKey], PFValue("request"));
}

TEST_F(BroadcastInvitationTest, AStandaloneInvitationNeedsAClassWithATeacherCertificate) {
  auto create = [](FWFControlGroupIdentifierRef identifier) {
    auto request = std::make_shared<MXKCreateCourseInvitationRequest>();
    request->setGroupIdentifier(std::move(identifier));
    auto made = std::make_shared<MXKCreateCourseInvitationOperation>(request);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(made);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return made->isFinished(); }));
    return made;
  };
  // Any class, active or not.
  auto optics = parts.addCourse("Optics", {});
  auto made = create(optics->courseIdentifier());
  ASSERT_EQ(made->error(), nullptr) << PFVerboseDescription(made->error());
  auto result = std::dynamic_pointer_cast<MXKCreateCourseInvitationResultObject>(made->resultObject());
  ASSERT_NE(result, nullptr);
  const auto& invitation = result->invitation();
  ASSERT_NE(invitation, nullptr);
  EXPECT_TRUE(PFObjectsEqual(invitation->courseIdentifier(), optics->courseIdentifier()));
  EXPECT_EQ(invitation->courseName(), "Optics");
  EXPECT_EQ(invitation->mentorixImageData(), std::nullopt);
  auto teacher = parts.controller->credentialAccessSessionForCourseWithIdentifier(optics->courseIdentifier());
  ASSERT_TRUE(invitation->anchorCertificateDatas().has_value());
  EXPECT_EQ(*invitation->anchorCertificateDatas(),
            std::vector<PFData>{teacher->mentorixActiveIdentity()->certificate()->dataRepresentation()});

  // A class that does not exist is an error, not an empty invitation.
  auto missing = create(std::make_shared<FWFControlGroupIdentifier>(physics->courseIdentifier()->organizationUUID(), 4242));
  EXPECT_TRUE(isMXKError(missing->error(), MXKErrorCodeCourseNotFound));
  // A class whose teacher has no identity.
  auto bare = std::make_shared<MXKCourse>(parts.controller->nextAvailableCourseIdentifier(),
                                          parts.controller->newCourseLoggingPrefix());
  bare->setCourseName("Bare");
  parts.controller->upsertCourse(bare);
  EXPECT_TRUE(isMXKError(create(bare->courseIdentifier())->error(), MXKErrorCodeIdentityCertificateNotAvailable));

  PFErrorRef error;
  EXPECT_FALSE(MXKCreateCourseInvitationOperation::validateRequest(std::make_shared<MXKCreateCourseInvitationRequest>(),
                                                                   &error));
  EXPECT_EQ(PFValue(error->userInfo())[kLSKInvalidParameterErrorKey], PFValue("request.groupIdentifier"));
}

}  // namespace
