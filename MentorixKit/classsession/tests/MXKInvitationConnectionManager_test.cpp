// Inviting one simulated device into a course by PIN: the answer reaches the
// invitation session as a response, the device is told how it ended, and
// nothing of what the student typed or sent is logged.
#include <gtest/gtest.h>

#include "MentorixKit/classsession/MXKInvitationConnectionManager.h"
#include "MentorixKit/classsession/tests/MXKDeviceConnectionTestSupport.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"

using namespace mxk_test;

namespace {
// Stands in for the invitation session. Each callback other than validation appends one word to
// `events`, so tests can compare the whole list and catch a missing, repeated or misplaced
// callback; answers and errors are kept in lists of their own.
class RecordingInvitationSession : public MXKInvitationConnectionManagerDelegate {
 public:
  // Compared as text, so the leading zero counts: "427" would be turned down as a wrong PIN.
  std::string PIN = "0427";
  bool takesAnswers = true;
  std::vector<MXKCourseInvitationResponseRef> responses;
  std::vector<std::string> events;
  std::vector<PFErrorRef> errors;

  bool invitationConnectionManagerValidateInvitationResponse(const MXKInvitationConnectionManagerRef& manager,
                                                             const MXKCourseInvitationResponseRef& response) override {
    // Stored before the refusal check, so a test with `takesAnswers` false can still wait for the
    // answer to arrive.
    responses.push_back(response);
    if (!takesAnswers) return false;
    if (response->pin == PIN) {
      // The verdict goes out through the manager while its own validation callback is still
      // running, so the manager must accept these calls before it has seen the return value.
      manager->sendEnrollmentCompleteNotification();
    } else {
      manager->sendInvalidPinNotification();
    }
    return true;
  }
  void invitationConnectionManagerDidSuccessfullyEnroll(const MXKInvitationConnectionManagerRef&) override {
    events.push_back("enrolled");
  }
  void invitationConnectionManagerDidInterruptWithError(const MXKInvitationConnectionManagerRef&,
                                                        const PFErrorRef& error) override {
    events.push_back("interrupt");
    errors.push_back(error);
  }
  void invitationConnectionManagerDidInvalidate(const MXKInvitationConnectionManagerRef&) override {
    events.push_back("invalidate");
  }
  void invitationConnectionManagerDidVerifyDeviceIsOnline(const MXKInvitationConnectionManagerRef&) override {
    events.push_back("online");
  }
};

class InvitationTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    // The identity has to exist first because its certificate is built into the invitation. That
    // single entry is what the enrolment test later counts in the device's trusted certificates.
    teacherIdentity = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("leader.teacher-1"));
    ASSERT_NE(teacherIdentity, nullptr);
    invitation = std::make_shared<LSKCourseInvitation>(
        session->groupIdentifier(), "Maths 7b", "Fractions", 3, 2, "Ms Lee",
        std::vector<PFData>{teacherIdentity->certificate()->dataRepresentation()});
  }
  // A device whose student types `PIN`, invited over an in-process pair.
  MXKInvitationConnectionManagerRef invite(std::optional<std::string> PIN) {
    // The device serves its end before the manager gets the other one, and the helper returns only
    // after waiting for the device to have one running operation. A test can then call
    // studentAnswers() with the invitation already under way.
    LSKSimulatedDevice::Configuration configuration;
    configuration.profile = LSKSimulatedDeviceProfile::tabletProfile(1);
    configuration.user = std::make_shared<LSKScriptedStudentUser>(std::move(PIN));
    configuration.timers = std::make_shared<LSKRunLoopTimerPrimitives>();
    device = LSKSimulatedDevice::deviceWithHome(home.path() + "/device", configuration).value();
    std::shared_ptr<KXTInProcessTransport> teacherEnd, deviceEnd;
    KXTInProcessTransport::makePair(&teacherEnd, &deviceEnd);
    device->serveConnection(deviceEnd);
    auto manager = MXKInvitationConnectionManager::managerWithTransport(teacherEnd, invitation, invitationSession);
    // An EXPECT, since gtest's ASSERT macros return without a value and can't be used in a
    // function that returns one. On a timeout the failure is recorded and the manager is still
    // handed back.
    EXPECT_TRUE(waitFor([&] { return device->runningOperationCount() == 1; }));
    return manager;
  }
  void studentAnswers() {
    // The clock is manual, so nothing due later happens until this step. Draining the main loop
    // afterwards runs the work that the advance made ready.
    clock.advance(1.0);
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
  }

  // Members are destroyed in reverse order, so the fixture lets go of the device before the clock
  // and the home directory that holds its files. Keep `home` and `clock` above `device`.
  PFTestHome home;
  PFScopedManualClock clock;
  LSKIdentityRef teacherIdentity;
  std::shared_ptr<LSKCourseInvitation> invitation;
  std::shared_ptr<LSKSimulatedDevice> device;
  std::shared_ptr<RecordingInvitationSession> invitationSession = std::make_shared<RecordingInvitationSession>();
};
}  // namespace

TEST_F(InvitationTest, TheRightPINEnrolsTheDeviceAndOnlyKeysAreLogged) {
  // Capturing starts before the invitation, so messages logged while connecting are checked too.
  PFLogCapture log;
  auto manager = invite("0427");
  EXPECT_EQ(PFValue(manager->client()->userInfo())["isInviting"], PFValue(true));
  // The device is there: an inviting connection may ask nothing else, and the refusal proves it.
  manager->sendOnlineStatusCheck();
  ASSERT_TRUE(waitFor([&] { return invitationSession->events == std::vector<std::string>{"online"}; }));

  studentAnswers();
  ASSERT_TRUE(waitFor([&] { return invitationSession->events.size() == 2; }));
  EXPECT_EQ(invitationSession->events.back(), "enrolled");
  ASSERT_EQ(invitationSession->responses.size(), 1u);
  const auto& response = *invitationSession->responses.front();
  EXPECT_EQ(response.pin, "0427");
  ASSERT_NE(response.student, nullptr);
  // The device's current user counts if it has one, otherwise the profile's. With a base of "u1"
  // and a group "g1" the student identifier would be "u1/g1".
  const std::string expected = device->state().currentUserBaseIdentifier().empty()
                                   ? device->configuration().profile.userBaseIdentifier
                                   : device->state().currentUserBaseIdentifier();
  EXPECT_EQ(response.student->studentIdentifier(), expected + "/" + session->groupIdentifier()->stringValue());
  EXPECT_EQ(response.publicCertificate, nullptr);  // not a local-network transport
  EXPECT_EQ(manager->studentIdentifier(), response.student->studentIdentifier());
  EXPECT_TRUE(manager->sentEnrollmentCompleteNotification());
  ASSERT_EQ(device->state().enrolments().size(), 1u);
  ASSERT_EQ(device->trustedCertificates().size(), 1u);

  for (const auto& record : log.records()) {
    EXPECT_EQ(record.message.find("0427"), std::string::npos) << record.message;
    EXPECT_EQ(record.message.find(response.student->studentIdentifier()), std::string::npos) << record.message;
  }
  manager->invalidate();
  ASSERT_TRUE(waitFor([&] { return invitationSession->events.back() == "invalidate"; }));
}

TEST_F(InvitationTest, AnswersThatDoNotEnrolEndAsInterruptions) {
  struct Row {
    const char* name;
    std::optional<std::string> typed;
    // Whether the typed PIN gets as far as the validation callback: "1111" does and is rejected
    // there, while an empty one interrupts the invitation without any response.
    bool reachesSession;
  };
  for (const Row& row : {Row{"wrong PIN", "1111", true}, Row{"empty PIN", "", false}}) {
    SCOPED_TRACE(row.name);
    // A fresh recorder for each row, set before invite() passes it on; otherwise the first row's
    // events would break the exact comparison below.
    invitationSession = std::make_shared<RecordingInvitationSession>();
    auto manager = invite(row.typed);
    studentAnswers();
    ASSERT_TRUE(waitFor([&] { return invitationSession->events == std::vector<std::string>{"interrupt"}; }));
    EXPECT_EQ(invitationSession->responses.size(), row.reachesSession ? 1u : 0u);
    // A wrong PIN still leaves its response on the manager, because the session returned true for
    // it. Taking an answer and accepting its PIN are separate things.
    EXPECT_EQ(manager->response() != nullptr, row.reachesSession);
    EXPECT_TRUE(device->state().enrolments().empty());
    manager->invalidate();
    ASSERT_TRUE(waitFor([&] { return invitationSession->events.back() == "invalidate"; }));
    // Both rows use the same device directory, so the old device is released and pending work
    // drained before the next invite() opens it again.
    device.reset();
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
  }
}

TEST_F(InvitationTest, ARefusedAnswerIsDroppedAndTheDeviceKeepsWaiting) {
  invitationSession->takesAnswers = false;
  auto manager = invite("0427");
  studentAnswers();
  ASSERT_TRUE(waitFor([&] { return invitationSession->responses.size() == 1; }));
  // Returning false from validation leaves neither a response nor a student identifier on the
  // manager, unlike the wrong PIN above.
  EXPECT_EQ(manager->response(), nullptr);
  EXPECT_EQ(manager->studentIdentifier(), std::nullopt);
  // Drained first so that a late message or callback would show up in the two checks that follow.
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(device->runningOperationCount(), 1u);  // nobody told it anything
  EXPECT_TRUE(invitationSession->events.empty());
  manager->invalidate();
  // No event has come before this one, so the list must be tested for emptiness before back() is
  // called.
  ASSERT_TRUE(waitFor([&] { return !invitationSession->events.empty() && invitationSession->events.back() == "invalidate"; }));
}

TEST_F(InvitationTest, AnInvitationThatEndsWithoutEnrolmentIsUnknownError) {
  // A device that answers the invitation request at once, as if done.
  auto scripted = ScriptedDevice::make();
  // Wired by hand because invite() always builds a simulated device with a student, and here the
  // scripted server has to answer instead.
  std::shared_ptr<KXTInProcessTransport> teacherEnd, deviceEnd;
  KXTInProcessTransport::makePair(&teacherEnd, &deviceEnd);
  scripted->server()->connectWithClientTransport(deviceEnd);
  auto manager = MXKInvitationConnectionManager::managerWithTransport(teacherEnd, invitation, invitationSession);
  ASSERT_TRUE(waitFor([&] { return !invitationSession->events.empty(); }));
  EXPECT_EQ(invitationSession->events.front(), "interrupt");
  EXPECT_EQ(invitationSession->errors.front()->domain(), LSKErrorDomain);
  EXPECT_EQ(invitationSession->errors.front()->code(), LSKErrorUnknown);
  // Any answer but a refusal leaves the device's presence unproven.
  manager->sendOnlineStatusCheck();
  // No callback is expected, so there is nothing to wait for: the loop is drained and the count
  // must still be one, the interruption, with no "online" added.
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(invitationSession->events.size(), 1u);
  manager->invalidate();
}
