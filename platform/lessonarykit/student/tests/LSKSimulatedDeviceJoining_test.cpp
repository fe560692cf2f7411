/*
 * Follows a device from its first contact with a teacher to membership of a class, by PIN
 * invitation or by the student's answer to a remote connection request. The teacher offers an
 * invitation on an inviting connection, the scripted student answers after some time on the manual
 * clock, and the observer and the device's home show what was kept. Tests wait until the device
 * has taken up a request before they advance the clock, since the student's answering time starts
 * there. The closing test checks what a home does when opened again or when its record is damaged.
 */
#include <gtest/gtest.h>

#include "platform/lessonarykit/keychain/LSKKeychain.h"

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/configuration/LSKEDUPayloadKeys.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "platform/lessonarykit/requests/LSKRemoteConnectionRequest.h"
#include "platform/lessonarykit/requests/LSKRemoteConnectionResultObject.h"
#include "platform/lessonarykit/student/tests/LSKSimulatedDeviceTestSupport.h"

namespace {
// Records the two outcomes of an invitation as the device announces them, in order, so tests can
// compare the lists afterwards. An enrolment is kept by its student identifier only.
class RecordingObserver : public LSKSimulatedDeviceObserver {
 public:
  void simulatedDeviceDidEnrol(LSKSimulatedDevice&, const LSKSimulatedEnrolment& enrolment) override {
    enrolments.push_back(enrolment.studentIdentifier);
  }
  void simulatedDeviceInvitationDidFail(LSKSimulatedDevice&, const PFErrorRef& error) override { failures.push_back(error); }
  std::vector<std::string> enrolments;
  std::vector<PFErrorRef> failures;
};
}  // namespace

class LSKSimulatedDeviceJoiningTest : public LSKSimulatedDeviceFixture {
 protected:
  void SetUp() override {
    // The base set-up has to run first, because the invitation is built from the teacher and
    // teacherIdentity that the base fixture holds.
    LSKSimulatedDeviceFixture::SetUp();
    teacher->invitation = std::make_shared<LSKCourseInvitation>(
        teacher->course(), "Maths 7b", "Fractions", 3, 2, "Ms Lee",
        std::vector<PFData>{teacherIdentity->certificate()->dataRepresentation()});
  }
  // Makes a device with a scripted student and connects it as an invited one. It returns while the
  // PIN is still to be typed, or after the invitation has ended if the student declined at once;
  // callers then advance the clock themselves.
  std::shared_ptr<LSKSimulatedDevice> invitedDevice(std::optional<std::string> PIN, bool declines = false) {
    LSKSimulatedDevice::Configuration configuration;
    configuration.user = std::make_shared<LSKScriptedStudentUser>(std::move(PIN), declines);
    auto device = makeDevice(configuration);
    // The observer is attached and the inviting flag set before connect(), so no early outcome is
    // missed and the teacher accepts the connection as an inviting one.
    device->addObserver(observer);
    nextConnectionInvites = true;
    connect(device);
    // Taken up by the device, or already declined.
    EXPECT_TRUE(PFRunMainLoopUntil([&] {
      return device->runningOperationCount() == 1 ||
             (!teacher->links.empty() && teacher->links.front()->invitation && teacher->links.front()->invitation->isFinished());
    }));
    return device;
  }
  // Replaceable by a test, provided that happens before invitedDevice(), which registers whatever
  // is held here at that moment.
  std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
};

TEST_F(LSKSimulatedDeviceJoiningTest, ADeviceGivenThePINJoinsTheInvitationKeepsTheCertificateAndThenTheClass) {
  auto device = invitedDevice("0427");
  auto link = teacher->links.front();
  advance(1.0);  // the student types the PIN
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return link->invitation->isFinished(); }));
  EXPECT_EQ(link->invitation->error(), nullptr);
  ASSERT_EQ(link->answers.size(), 1u);
  const PFValue answer(link->answers.front());
  EXPECT_EQ(answer[LSKInviteToCoursePinUserInfoKey], PFValue("0427"));
  const PFValue& student = answer[LSKInviteToCourseStudentInformationUserInfoKey];
  // The enrolled identifier joins the student's own identifier and the course with a slash, so it
  // differs from one course to another.
  const std::string expectedIdentifier = "student-001/" + teacher->course()->stringValue();
  EXPECT_EQ(student[kLSKEDUUserIdentifierKey], PFValue(expectedIdentifier));
  EXPECT_EQ(student[kLSKAdHocConfigurationStudentDisplayNameKey], PFValue("Amara Aldana"));
  EXPECT_TRUE(student[kLSKAdHocConfigurationStudentImageDataKey].isData());
  EXPECT_EQ(observer->enrolments, std::vector<std::string>{expectedIdentifier});

  // Kept in the home: a device opened again from it trusts the teacher.
  const auto kept = device->home().enrolments();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept.front().courseIdentifier->isEqual(*teacher->course()));
  ASSERT_EQ(kept.front().anchorCertificates.size(), 1u);
  EXPECT_TRUE(kept.front().anchorCertificates.front()->isEqual(*teacherIdentity->certificate()));

  // Its next connection to the class is trusted, as the user of the course,
  // and made at once: no time passes before it.
  nextConnectionInvites = false;
  link->client->invalidate();
  // No clock is advanced here, so a reconnect that waited for a retry delay would never arrive.
  // The wait includes the teacher's record because the checks below dereference it.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return device->isInClass() && teacher->links.back()->device; }));
  EXPECT_EQ(teacher->links.back()->device->userIdentifier(), expectedIdentifier);
  EXPECT_EQ(teacher->links.back()->device->trustedAnchorCertificateFingerprints(),
            std::vector<std::string>{teacherIdentity->certificate()->fingerprint()});
}

// Devices that answer one invitation together keep their enrolments
// together; each has the teacher's certificate on disk before it says it
// enrolled, as a process opening its keychain afresh finds it.
TEST_F(LSKSimulatedDeviceJoiningTest, DevicesEnrolledTogetherEachKeepTheCertificateBeforeTheyActOnIt) {
  class DiskCheckingObserver : public RecordingObserver {
   public:
    void simulatedDeviceDidEnrol(LSKSimulatedDevice& device, const LSKSimulatedEnrolment& enrolment) override {
      RecordingObserver::simulatedDeviceDidEnrol(device, enrolment);
      // A second keychain object on the same directory sees what has been written to disk, not
      // what the device's own keychain object holds in memory.
      LSKKeychain reopened(device.home().keychain()->directory());
      bool found = false;
      for (const auto& persistentID : reopened.persistentIDsOfItemsInAccessGroup(LSKSimulatedDeviceHome::kKeychainAccessGroup))
        if (auto certificate = reopened.certificateWithPersistentID(persistentID))
          found = found || certificate->isEqual(*enrolment.anchorCertificates.front());
      // The result is taken inside the callback, since a look at the disk after the test's wait
      // could not tell whether the certificate was there in time.
      onDiskWhenTold.push_back(found);
    }
    std::vector<bool> onDiskWhenTold;
  };
  auto checking = std::make_shared<DiskCheckingObserver>();
  // The fixture's pointer is what invitedDevice() registers, while checking keeps the derived type
  // so that onDiskWhenTold can be read later.
  observer = checking;
  std::vector<std::shared_ptr<LSKSimulatedDevice>> devices;
  for (int index = 0; index < 3; ++index) devices.push_back(invitedDevice("0427"));
  // All three invitations are pending by now, so this single advance makes the answers fall due
  // together.
  advance(1.0);  // every student types the PIN at once
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return checking->enrolments.size() == devices.size(); }));
  // Comparing whole vectors checks the number of callbacks as well as each result.
  EXPECT_EQ(checking->onDiskWhenTold, std::vector<bool>(devices.size(), true));
  EXPECT_TRUE(checking->failures.empty());
  for (const auto& link : teacher->links) {
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return link->invitation->isFinished(); }));
    EXPECT_EQ(link->invitation->error(), nullptr);
  }
  for (const auto& device : devices) {
    const auto kept = device->home().enrolments();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept.front().anchorCertificates.front()->isEqual(*teacherIdentity->certificate()));
  }
}

TEST_F(LSKSimulatedDeviceJoiningTest, AWrongPINOrADeclineEndsTheInvitationWithoutACourse) {
  struct Row {
    const char* name;
    std::optional<std::string> PIN;
    bool declines;
    long code;
    // Null when the error is not expected to name a parameter, as for a declined invitation.
    const char* parameter;
  };
  for (const Row& row : std::vector<Row>{{"wrong PIN", "1234", false, LSKErrorInvalidParameter, "pin"},
                                         {"declined", "0427", true, LSKErrorDeclinedByDevice, nullptr}}) {
    SCOPED_TRACE(row.name);
    // The links and the observer are shared by the rows. Clearing them makes front() this row's
    // link and lets the failure count below be exactly 1.
    teacher->links.clear();
    observer->failures.clear();
    auto device = invitedDevice(row.PIN, row.declines);
    auto link = teacher->links.front();
    // The wrong PIN is typed within this second; the declined invitation does not depend on it.
    advance(1.0);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return link->invitation->isFinished(); }));
    ASSERT_NE(link->invitation->error(), nullptr);
    EXPECT_EQ(link->invitation->error()->domain(), LSKErrorDomain);
    EXPECT_EQ(link->invitation->error()->code(), row.code);
    if (row.parameter) {
      EXPECT_EQ(PFValue(link->invitation->error()->userInfo())[kLSKInvalidParameterErrorKey], PFValue(row.parameter));
    }
    EXPECT_EQ(observer->failures.size(), 1u);
    EXPECT_TRUE(device->state().enrolments().empty());
    // The connection is stopped before the device's folder is removed, so that it does not
    // reconnect during the next row.
    connection->stop();
    (void)PFFileManager::defaultManager().removeItemAtPath(home.path() + "/device");  // ready for the next case
  }
}

TEST_F(LSKSimulatedDeviceJoiningTest, AnInvitingConnectionMayOnlyInviteAndAStudentWithoutAPINLeavesItOpen) {
  auto device = invitedDevice(std::nullopt);
  auto link = teacher->links.front();
  // The teacher's online check: a device that is not yet in the course refuses.
  EXPECT_TRUE(KXTIsErrorWithCode(teacher->perform(link, std::make_shared<LSKLockRequest>())->error(), KXTErrorRequestRefused));
  // Even after 30 seconds nothing has been answered and the invitation is still the one running
  // operation; without a PIN it stays open until the teacher cancels it.
  advance(30.0);
  ASSERT_EQ(device->runningOperationCount(), 1u);
  EXPECT_TRUE(link->answers.empty());
  link->invitation->cancel();
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return link->invitation->isFinished(); }));
  EXPECT_TRUE(device->state().enrolments().empty());
}

TEST_F(LSKSimulatedDeviceJoiningTest, TheStudentsAnswerToARemoteConnectionDecidesWhatTheConnectionMayAsk) {
  struct Row {
    const char* name;
    std::int64_t answer;
    bool rejectFault;
    // How long the student is given to answer, in seconds on the manual clock.
    double duration;
    std::int64_t expected;
    // Whether a lock request on the same connection succeeds afterwards.
    bool trustedAfter;
  };
  int number = 0;
  // The expected responses are 2 for accepted, 1 for declined and 0 for no answer. In the last row
  // the request lapses after 0.5 seconds, before the student would have accepted, so the result is
  // 0 although the script says Accepted. In the third row the fault overrides the script and gives
  // 1.
  for (const Row& row : std::vector<Row>{{"accepted", LSKRemoteConnectionResultObject::Accepted, false, 40, 2, true},
                                         {"declined", LSKRemoteConnectionResultObject::Declined, false, 40, 1, false},
                                         {"rejected by fault", LSKRemoteConnectionResultObject::Accepted, true, 40, 1, false},
                                         {"no time to answer", LSKRemoteConnectionResultObject::Accepted, false, 0.5, 0, false}}) {
    SCOPED_TRACE(row.name);
    teacher->links.clear();
    LSKSimulatedDevice::Configuration configuration;
    configuration.user = std::make_shared<LSKScriptedStudentUser>(std::nullopt, false, row.answer);
    configuration.faults.rejectsInvitations = row.rejectFault;
    // Each row gets a folder of its own, "relay-1" to "relay-4", so nothing kept for an earlier
    // device carries over.
    auto device = makeDevice(configuration, "relay-" + std::to_string(++number));
    connect(device);
    // The device belongs to no course, so the teacher's first fetch ends in an error. Waiting for
    // that error puts the request after the opening exchange.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return !teacher->links.empty() && teacher->links.front()->fetchError; }));
    auto link = teacher->links.front();
    auto request = std::make_shared<LSKRemoteConnectionRequest>();
    request->setNotificationDuration(row.duration);
    auto operation = link->client->prepareTaskOperationForRequest(request);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    // The request must have reached the device before the clock moves, because both the
    // notification's duration and the student's answering time are then running.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return device->runningOperationCount() == 1; }));
    advance(1.0);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    auto result = std::dynamic_pointer_cast<LSKRemoteConnectionResultObject>(operation->resultObject());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->response(), row.expected);
    // The same link is used for the lock, so the outcome shows what the student's answer did for
    // this connection.
    auto lock = teacher->perform(link, std::make_shared<LSKLockRequest>());
    EXPECT_EQ(lock->error() == nullptr, row.trustedAfter);
    connection->stop();
  }
}

TEST_F(LSKSimulatedDeviceJoiningTest, ARecordThatCannotBeReadIsAnErrorAndStaysAsItWas) {
  const std::string folder = home.path() + "/broken";
  ASSERT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(folder, true, 0700));
  const PFData damaged = PFDataFromString("bplist00 not really");
  ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(damaged, folder + "/Device.plist", 0600));
  LSKSimulatedDevice::Configuration configuration;
  configuration.profile = LSKSimulatedDeviceProfile::desktopProfile(3);
  auto device = LSKSimulatedDevice::deviceWithHome(folder, configuration);
  EXPECT_FALSE(device.ok());
  // The bytes must be unchanged: opening fails without putting a fresh record in place of the
  // damaged one, which would lose whatever it held.
  EXPECT_EQ(PFFileManager::defaultManager().contentsAtPath(folder + "/Device.plist"), damaged);

  // A device opened twice from one home is the same device.
  auto first = makeDevice({}, "kept");
  // Identifier and fingerprint are copied out because the test lets go of the first device before
  // it opens the second from the same folder.
  const std::string identifier = first->identifier();
  const std::string fingerprint = first->identity()->certificate()->fingerprint();
  first.reset();
  auto second = makeDevice({}, "kept");
  EXPECT_EQ(second->identifier(), identifier);
  EXPECT_EQ(second->identity()->certificate()->fingerprint(), fingerprint);
}
