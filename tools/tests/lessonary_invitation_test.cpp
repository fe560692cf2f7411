// Enrolling by PIN with the real programs: the daemon mentorixd-varnix on a
// fresh home with one class and no students, the app's daemon proxy over the
// admin socket, and lessonary-students whose devices find the invitation
// through discovery. A device whose student types the right PIN becomes an
// invitee; the commit enrols it (its certificate becomes an anchor of the
// class) and it joins the class trusted both ways, also after both programs
// start again. Devices whose students type a wrong PIN, or letters, are
// refused and counted in the session's state.

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/classsession/MXKBroadcastCourseInvitationOperation.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/storage/MXKFileBackedObjectStore.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKDaemonState.h"
#include "MentorixKit/protocol/MXKInvitationSessionState.h"
#include "MentorixKit/protocol/MXKLessonaryManagerState.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "extension_host/tests/MXDDaemonProcess.h"
#include "platform/foundation/PFPath.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"

namespace {

// Keeps the invitees the daemon reports on the running session.
class InviteeRecorder : public KXTTaskOperationNotificationDelegate {
 public:
  // The latest list, not a history: each matching notification replaces it, so a wait can watch it
  // grow and later shrink.
  std::vector<std::string> invitees;
  int reports = 0;
  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>&,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override {
    if (name != MXKBroadcastCourseInvitationInvitedStudentsDidChangeNotificationName) return;
    ++reports;
    // Cleared before the new list is read, so a report with an empty or missing array leaves
    // nobody listed. That is how the first test sees the enrolled student leave.
    invitees.clear();
    const PFValue info(userInfo);
    if (const auto* array = info[MXKBroadcastCourseInvitationStudentIdentifiersUserInfoKey].arrayValue())
      for (const auto& element : *array)
        if (const std::string* identifier = element.stringValue()) invitees.push_back(*identifier);
  }
};

// Each test plays the teacher's app in its own process: it writes a class to disk, starts a daemon
// on the same home, makes the class active, opens an invitation and waits until the session shows
// in the daemon's state. Students' programs start only after that.
class InvitationProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>()); }

  // A class with a teacher identity and no students yet.
  FWFControlGroupIdentifierRef prepareClass() {
    // Both tests call this before the daemon starts, so the class is already stored when
    // activate() names it.
    auto controller = catalog();
    auto course = std::make_shared<MXKCourse>(controller->nextAvailableCourseIdentifier(),
                                              controller->newCourseLoggingPrefix());
    course->setCourseName("Chemistry");
    // An empty list, not an unset one. The checks read it with value_or, which treats the two
    // alike.
    course->setStudentIdentifiers(std::vector<std::string>{});
    course->setPrivateIdentity(
        MXKPrivateIdentity::freshPrivateIdentityWithMentorixIdentifier(controller->mentorixIdentifier().value_or("")));
    controller->upsertCourse(course);
    return course->courseIdentifier();
  }
  std::shared_ptr<MXKCourseCatalogController> catalog() const {
    // A new controller and store on every call, so checks made after the daemon has written do not
    // reuse an object loaded earlier.
    return std::make_shared<MXKCourseCatalogController>(
        std::make_shared<MXKFileBackedObjectStore>(*mxk_courseCatalogDirectoryURL()));
  }
  std::string path(const std::string& name) const { return PFPathByAppendingComponent(home_.path(), name); }

  std::int64_t refusedAnswers(const std::shared_ptr<MXKMentorixDaemonProxy>& proxy) {
    auto state = MXDClassState(proxy);
    // -1 means no state or no invitation session, which differs from 0, a session that has refused
    // nothing. A wait for "more than 0" therefore cannot be met by a missing session.
    return state && state->invitationSessionState() ? state->invitationSessionState()->refusedAnswerCount() : -1;
  }
  void activate(const std::shared_ptr<MXKMentorixDaemonProxy>& proxy, const FWFControlGroupIdentifierRef& course,
                MXDDaemonProcess& daemon) {
    // This comes before startInvitation(), whose request carries a PIN but no class: the
    // invitation is for whichever class is active.
    auto request = std::make_shared<MXKSetActiveControlGroupRequest>();
    request->setGroupIdentifier(course);
    auto activated = MXDPerform(proxy, request);
    ASSERT_EQ(activated->error(), nullptr) << PFVerboseDescription(activated->error()) << daemon.log();
  }
  // The session, as the app runs it: the request's operation stays running.
  KXTRemoteTaskOperationRef startInvitation(const std::shared_ptr<MXKMentorixDaemonProxy>& proxy,
                                            const std::string& PIN) {
    auto request = std::make_shared<MXKBroadcastCourseInvitationRequest>();
    request->setPin(PIN);
    // The app follows the invitees.
    request->setHandlesNotifications(true);
    auto operation = proxy->operationForRequest(request);
    // Set before the operation is queued, so that no early report of invitees is missed.
    operation->setNotificationDelegate(recorder);
    // Returns at once, with the session perhaps not open yet; waitForInvitationSession() tells
    // when it is. The operation then stays unfinished until the commit or cancel of the test, or a
    // failure.
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    return operation;
  }
  bool waitForInvitationSession(const std::shared_ptr<MXKMentorixDaemonProxy>& proxy,
                                const KXTRemoteTaskOperationRef& session) {
    // The wait also ends when the operation finishes, so a refused request fails early instead of
    // using up the bound. The second check then turns that case into false, even if a session was
    // seen.
    return PFRunMainLoopUntil(
        [&] {
          auto state = MXDClassState(proxy);
          return (state && state->invitationSessionState()) || session->isFinished();
        }) &&
           !session->isFinished();
  }
  void quit(const std::shared_ptr<MXKMentorixDaemonProxy>& proxy, MXDDaemonProcess& daemon) {
    // The daemon is asked to quit over its own socket, and exit status 0 shows it ended in order
    // rather than by a crash.
    MXDPerform(proxy, std::make_shared<MXKQuitMentorixdRequest>());
    EXPECT_EQ(daemon.waitForExitStatus(), 0) << daemon.log();
  }

  // The processes are locals of the test bodies, so they are destroyed before this member and
  // never outlive their home.
  PFTestHome home_;
  std::shared_ptr<InviteeRecorder> recorder = std::make_shared<InviteeRecorder>();
};

TEST_F(InvitationProcessTest, TheRightPINEnrolsANewDeviceThatStaysEnrolledAcrossRestarts) {
  const auto course = prepareClass();
  const std::string suffix = "/" + course->stringValue();
  // Declared outside the block because the disk checks need it after the first daemon and its
  // proxy are gone.
  std::string student;
  {
    MXDDaemonProcess daemon(home_.path(), "daemon", {"LESSONARY_CLASS_PORT=0"});
    ASSERT_TRUE(daemon.waitUntilListening()) << daemon.log();
    auto proxy = MXDConnectedProxy();
    activate(proxy, course, daemon);
    auto session = startInvitation(proxy, "0427");
    ASSERT_TRUE(waitForInvitationSession(proxy, session)) << PFVerboseDescription(session->error()) << daemon.log();

    PFTestProcess crowd(path("students-run-1"),
                        {LESSONARY_STUDENTS_PATH, "--count", "1", "--home", path("Students"), "--pin", "0427"});
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return recorder->invitees.size() == 1 || crowd.exited(); },
                                   PFTestProcess::kLaunchTimeout))
        << daemon.log() << crowd.standardError();
    student = recorder->invitees.front();
    // A student's identifier ends with its class: for class C it reads "<something>/C".
    EXPECT_EQ(student.substr(student.size() - suffix.size()), suffix);

    // The teacher approves the invitee.
    session->postNotificationWithName(
        MXKBroadcastCourseInvitationCommitChangesNotificationName,
        {{MXKBroadcastCourseInvitationApprovedStudentIdentifiersUserInfoKey, PFValue(PFValue::Array{PFValue(student)})}});
    // The commit ends the session by itself, without a cancel, and a null error tells it from the
    // cancelled end in the other test.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return session->isFinished(); })) << daemon.log();
    EXPECT_EQ(session->error(), nullptr) << PFVerboseDescription(session->error()) << daemon.log();
    // The app heard the enrolled invitee leave the list before the end.
    EXPECT_TRUE(recorder->invitees.empty()) << recorder->invitees.front();

    // The device joins the class as an enrolled student.
    ASSERT_TRUE(PFRunMainLoopUntil(
        [&] {
          // Both counts are needed: one accepted connection shows the device is connected, and the
          // enrolled count shows it is there as an enrolled device rather than as an invitee.
          auto state = MXDClassState(proxy);
          return (state && MXDAcceptedConnections(state) == 1 && state->enrolledDeviceCount() == 1) || crowd.exited();
        },
        PFTestProcess::kLaunchTimeout))
        << daemon.log() << crowd.standardOutput() << crowd.standardError();
    crowd.signal(SIGINT);
    EXPECT_EQ(crowd.waitForExitStatus(), 0) << crowd.standardError();
    // The daemon must be gone before the catalog is read below and before the second daemon starts
    // on the same home.
    quit(proxy, daemon);
  }

  // On disk: the student is in the class, with its device certificate as an anchor.
  {
    auto controller = catalog();
    auto stored = controller->courseWithIdentifier(*course);
    ASSERT_NE(stored, nullptr);
    // Compares the whole list, so a duplicate or an extra student fails as well as a missing one.
    EXPECT_EQ(stored->studentIdentifiers().value_or(std::vector<std::string>{}), std::vector<std::string>{student});
    EXPECT_NE(controller->studentWithIdentifier(student), nullptr);
    auto anchors = controller->credentialAccessSessionStudentCertificatePersistentIDsForCourseWithIdentifierStudentIdentifier(
        nullptr, *course, student);
    ASSERT_EQ(anchors.size(), 1u);
    // The catalog holds just an identifier for the anchor; looking it up proves that the
    // certificate itself is in the keychain.
    EXPECT_NE(LSKKeychainProvider::sharedProvider().keychain()->certificateWithPersistentID(*anchors.begin()), nullptr);
  }

  // Both start again; the device needs no PIN any more.
  MXDDaemonProcess daemon(home_.path(), "daemon-again", {"LESSONARY_CLASS_PORT=0"});
  ASSERT_TRUE(daemon.waitUntilListening()) << daemon.log();
  auto proxy = MXDConnectedProxy();
  activate(proxy, course, daemon);
  // The same "Students" folder as the first run but no "--pin", and no invitation is started: the
  // device can be accepted only through what both sides stored.
  PFTestProcess crowd(path("students-run-2"), {LESSONARY_STUDENTS_PATH, "--count", "1", "--home", path("Students")});
  ASSERT_TRUE(PFRunMainLoopUntil(
      [&] {
        auto state = MXDClassState(proxy);
        return (state && MXDAcceptedConnections(state) == 1 && state->enrolledDeviceCount() == 1) || crowd.exited();
      },
      PFTestProcess::kLaunchTimeout))
      << daemon.log() << crowd.standardOutput() << crowd.standardError();
  crowd.signal(SIGINT);
  EXPECT_EQ(crowd.waitForExitStatus(), 0) << crowd.standardError();
  quit(proxy, daemon);
}

TEST_F(InvitationProcessTest, AWrongPINAndANonDigitPINAreRefusedAndCounted) {
  const auto course = prepareClass();
  MXDDaemonProcess daemon(home_.path(), "daemon", {"LESSONARY_CLASS_PORT=0"});
  ASSERT_TRUE(daemon.waitUntilListening()) << daemon.log();
  auto proxy = MXDConnectedProxy();
  activate(proxy, course, daemon);
  auto session = startInvitation(proxy, "0427");
  ASSERT_TRUE(waitForInvitationSession(proxy, session)) << daemon.log();
  // Besides the starting count, this shows the session is visible, since -1 would fail.
  EXPECT_EQ(refusedAnswers(proxy), 0);

  // Carries the count from one round to the next. With one refusal a round, "9999" ends its wait
  // at 1 > 0, then "04a7" has to bring 2 > 1, so the first refusal cannot pass for the second.
  std::int64_t counted = 0;
  // Both have the length of the right PIN, 0427: one is all digits but wrong, the other has a
  // letter where the 2 belongs.
  for (const char* typed : {"9999", "04a7"}) {
    SCOPED_TRACE(typed);
    // A folder for each PIN makes the second round a new device, not the first one trying again.
    PFTestProcess crowd(path(std::string("students-") + typed),
                        {LESSONARY_STUDENTS_PATH, "--count", "1", "--home", path(std::string("Students-") + typed),
                         "--pin", typed});
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return refusedAnswers(proxy) > counted || crowd.exited(); },
                                   PFTestProcess::kLaunchTimeout))
        << daemon.log() << crowd.standardError();
    counted = refusedAnswers(proxy);
    // The device heard its answer was refused.
    EXPECT_TRUE(PFRunMainLoopUntil(
        [&] { return crowd.standardOutput().find("invitation failed") != std::string::npos || crowd.exited(); }))
        << crowd.standardOutput();
    crowd.signal(SIGINT);
    EXPECT_EQ(crowd.waitForExitStatus(), 0) << crowd.standardError();
  }
  EXPECT_TRUE(recorder->invitees.empty());
  auto state = MXDClassState(proxy);
  ASSERT_NE(state, nullptr);
  // Checked while the session is still open, so the zero comes from the refusals and not from the
  // cancel below.
  EXPECT_EQ(state->enrolledStudentCount(), 0);

  // The app closes the session: nobody joined.
  session->cancel();
  // The cancel takes effect later, so the error is read only once the operation has finished.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return session->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(session->error(), KXTErrorCancelled));
  EXPECT_TRUE(catalog()->courseWithIdentifier(*course)->studentIdentifiers().value_or(std::vector<std::string>{}).empty());
  quit(proxy, daemon);
}

}  // namespace
