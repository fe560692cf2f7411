// Teacher actions built as action items, run through the daemon of this
// process on a class of simulated devices: "Lock" on three members (one
// connected through the relay, one locked already, one tablet) gives each
// member its outcome and the sheet its texts, and the retry leaves the
// remote member out; assigning a cart of three tablets to three students
// puts each student on the tablet they logged in to most recently. The
// agenda's lock, unlock and open-app actions reach the same devices as the
// toolbar's actions do, with the same requests; the agenda's share of two
// links and a file leaves each device holding what the class session's own
// share leaves, and its sheet shows the share's texts.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaAsset.h"
#include "MentorixKit/agenda_model/MXKBookmarkURL.h"
#include "MentorixKit/agenda_model/MXKOpenAppAgendaAction.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "MentorixKit/agenda_model/MXKTargetGroupAgendaActions.h"
#include "MentorixKit/apps_sharing/MXKBatchShareTaskOperation.h"
#include "MentorixKit/apps_sharing/MXKShareRequestLocalization.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/client/MXKActionItem.h"
#include "MentorixKit/client/MXKAgendaActionAdditions.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/client/MXKDeviceUserAssignmentController.h"
#include "MentorixKit/client/MXKRequestTexts.h"
#include "MentorixKit/client/MXKTaskRequestBehaviourAdditions.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "MentorixKit/testing/MXKDaemonClassRoad.h"
#include "MentorixKit/testing/MXKDaemonTestConfiguration.h"
#include "MentorixKit/daemon/tests/MXKDeviceLockChangeCounter.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTInProcessTransport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRelayonServiceTransport.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/requests/LSKAssignUserRequest.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "platform/lessonarykit/requests/LSKOpenAppRequest.h"
#include "platform/lessonarykit/requests/LSKStartAppLockRequest.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceConnection.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceState.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceTransports.h"

namespace class_actions_road_test {

// Loopback as this computer's address too: the files a share hosts are
// served on loopback only.
[[maybe_unused]] const bool kClassActionsRoadDaemonConfigured = mxk_configureTestDaemon();

// Runs teacher actions end to end: a test calls prepareClass to enroll students and simulated
// devices, then openClass to open a session and wait for its members, builds a batch operation,
// enqueues it on the session and reads the outcome from the batch's tasks and from the devices'
// own state. The order matters, since openClass needs the enrolled course and the member lookups
// need an open session. `students` follows the order of the profiles given, so students[0] has the
// first device throughout.
class ClassActionsRoadTest : public MXKDaemonClassRoad {
 protected:
  ClassActionsRoadTest() : MXKDaemonClassRoad(AppConnection::inProcess) {}

  // A class whose first students have the given devices (profiles), the
  // rest of `studentNames` without one; a device over the relay is not
  // trusted by certificate (the relay vouches for it).
  void prepareClass(const std::vector<LSKSimulatedDeviceProfile>& profiles, const std::vector<bool>& overRelay,
                    const std::vector<std::string>& deviceLessStudents = {}) {
    // `overRelay` is read at the index of every profile, so it must be at least as long as
    // `profiles`.
    ClassPlan plan;
    plan.folder = "class-actions";
    plan.courseName = "Geography";
    for (std::size_t index = 0; index < profiles.size(); ++index) {
      DevicePlan device;
      device.configuration.profile = profiles[index];
      // The clock reads deviceNow when it is asked and not when the device is made, so a test
      // moves the time of all devices by assigning that one field.
      device.configuration.clock = [this] { return deviceNow; };
      device.overRelay = overRelay[index];
      plan.devices.push_back(std::move(device));
    }
    plan.deviceLessStudents = deviceLessStudents;
    plan.studentRecord = [](const std::string& identifier, std::size_t) {
      auto student = std::make_shared<MXKStudent>(identifier);
      const std::string base = identifier.substr(0, identifier.find('/'));
      student->setGivenName(base);
      student->setFamilyName("Road");
      student->setVorelID(base + "@school.example");
      student->setModifiable(true);
      return student;
    };
    enrollClass(plan);
    // Enrolling fills `students`, so the counter can be attached only now. It watches every
    // device, including locks made before the class is opened.
    for (const auto& road : students) road.device->addObserver(counter);
  }
  // An ASSERT in here leaves just this method and not the test, so callers must check HasFailure
  // before they go on.
  void openClass(std::size_t members, std::size_t online) {
    session = MXKClassSessionController::initWithDaemonProxyCourseIdentifier(proxy, courseIdentifier);
    activateClass();
    // A fatal failure inside activateClass returns from that call alone; without this check the
    // class would be joined in a half-prepared state.
    ASSERT_FALSE(HasFatalFailure());
    joinClass();
    ASSERT_FALSE(HasFailure());
    // Waits for the exact numbers and for the course. Members without a device count as members
    // but not as online: three tablets and three students without one are openClass(6, 3).
    ASSERT_TRUE(waitWhileNotifying([&] {
      std::size_t up = 0;
      for (const auto& member : session->classMembers()) up += member->isOnline() ? 1 : 0;
      return session->classMembers().size() == members && up == online && session->course();
    })) << session->classMembers().size() << " members";
  }
  // Finds the member by its device identifier, or gives null when no member has that device; the
  // tests assert the result before using it.
  MXKClassMemberRef memberOfDevice(const MXKClassRoadStudent& road) const {
    for (const auto& member : session->classMembers())
      if (member->deviceIdentifier() == road.device->identifier()) return member;
    return nullptr;
  }
  MXKClassMemberRef memberOfStudent(const std::string& base) const {
    // Matching "ann/" with its slash keeps a longer name such as "anna" from being taken for
    // "ann". Online members are passed over, because this looks for a student who has not yet
    // joined on a device.
    for (const auto& member : session->classMembers())
      if (member->studentIdentifier().rfind(base + "/", 0) == 0 && !member->isOnline()) return member;
    return nullptr;
  }

  // The same starting time as the login history in the assignment test, whose logins all lie after
  // it.
  PFDate deviceNow{800000000.0};
  // Made together with the fixture, because prepareClass hands it to the devices before any
  // session exists.
  std::shared_ptr<MXKDeviceLockChangeCounter> counter = std::make_shared<MXKDeviceLockChangeCounter>();
  // Null until openClass creates it.
  std::shared_ptr<MXKClassSessionController> session;
};

// One batch with three outcomes: refused without sending, already done, and carried out. Looking
// at the devices as well as the tasks shows which of them were really contacted.
TEST_F(ClassActionsRoadTest, LockARemoteALockedAndATabletMember) {
  prepareClass({LSKSimulatedDeviceProfile::tabletProfile(1), LSKSimulatedDeviceProfile::tabletProfile(2),
                LSKSimulatedDeviceProfile::desktopProfile(3)},
               {false, false, true});
  ASSERT_FALSE(HasFailure());
  // The second device is locked already when it joins.
  LSKLockRequest earlier;
  // Applied straight to the device and not through the session, so the lock is there before the
  // member joins and its label tells it apart from the teacher's.
  earlier.setLockedByLabel(std::string("earlier"));
  ASSERT_TRUE(students[1].device->state().performRequest(earlier).has_value());
  openClass(3, 3);
  ASSERT_FALSE(HasFailure());
  auto tablet = memberOfDevice(students[0]);
  auto locked = memberOfDevice(students[1]);
  auto remote = memberOfDevice(students[2]);
  ASSERT_TRUE(tablet && locked && remote);
  // Being online does not mean the lock state and the remote mark have arrived yet. Building the
  // batch earlier could send a lock to the device that has one.
  ASSERT_TRUE(waitWhileNotifying([&] { return locked->lockState() == 3 && remote->isRemote(); }));
  EXPECT_FALSE(tablet->isRemote());
  // A copy, to compare with the live counts after the batch has run.
  auto lockChangesBefore = counter->changes;
  // Adding zero creates the entry if the device has none, so that at() further down cannot throw.
  lockChangesBefore[students[1].device->identifier()] += 0;

  // The batch keeps this order: task 0 is the remote desktop, task 1 the locked tablet and task 2
  // the free tablet.
  std::vector<MXKClassMemberRef> members{remote, locked, tablet};
  MXKActionTargetPlatformOptions options = 0;
  for (const auto& member : members)
    options |= MXKActionTargetPlatformOptionsFromLSKDevicePlatform(static_cast<std::int64_t>(member->platform()));
  // Each platform contributes its own bit: the tablets give 1 and the desktop 2, together 3. With
  // both present the texts say "devices" instead of one platform's word.
  EXPECT_EQ(options, 3u);
  auto item = MXKActionItem::lockItemWithMentorixNameClassMembersRequestPerformer(std::string("Ms. Ada Quill"), members,
                                                                                  session);
  auto batch = item->operation();
  ASSERT_NE(batch, nullptr);
  // The texts are chosen by the kind of request, so one device request is taken out of the batch
  // to stand for all of them.
  auto representative = mxk_remoteRequest(*batch);
  ASSERT_NE(representative, nullptr);
  EXPECT_EQ(mxk_localizedProgressDescriptionForBatchOperationPlatformOptions(*representative, *batch, options),
            "Locking devices…");
  session->enqueueOperation(batch);
  ASSERT_TRUE(waitFor([&] { return batch->isFinished(); }));

  // The remote member has a task too, although nothing is sent to it; its refusal needs a place in
  // the sheet.
  const auto& tasks = batch->remoteTaskOperations();
  ASSERT_EQ(tasks.size(), 3u);
  // The remote member: error 47 with its reason, never sent.
  auto remoteError = mxk_effectiveErrorForErrorForClassMember(*tasks[0]->request(), tasks[0]->error(), remote.get());
  // Asserted before the text lookups below, which take this error.
  ASSERT_NE(remoteError, nullptr);
  EXPECT_TRUE(remoteError->isErrorWithDomainCode(MXKErrorDomain, 47));
  // The task holds a wrapper that names the student and device; the lock request inside it is the
  // one that has the wording.
  auto remoteRequest = std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(tasks[0]->request())->remoteRequest();
  EXPECT_EQ(mxk_localizedErrorDescriptionWithErrorPlatformOptions(
                *remoteRequest, remoteError, MXKActionTargetPlatformOptionsFromLSKDevicePlatform(2)),
            "Locking requires proximity");
  // The locked one succeeded at once; the tablet was locked with the teacher's name.
  EXPECT_EQ(tasks[1]->error(), nullptr);
  EXPECT_EQ(tasks[2]->error(), nullptr) << PFVerboseDescription(tasks[2]->error());
  EXPECT_EQ(students[0].device->state().device().lockState(), 3);
  EXPECT_EQ(students[0].device->state().lockedByLabel(), "This Slatex has been locked by Ms. Ada Quill");
  // A second lock would have replaced this label with the teacher's, so the old text shows that
  // success was reported without a request.
  EXPECT_EQ(students[1].device->state().lockedByLabel(), "earlier") << "the locked device was sent nothing";
  EXPECT_NE(students[2].device->state().device().lockState(), 3) << "the remote device was sent nothing";
  // The label could be the same after a repeated lock of the same name; the unchanged count rules
  // out any further lock change.
  EXPECT_EQ(counter->changes[students[1].device->identifier()], lockChangesBefore.at(students[1].device->identifier()));

  // This text counts all three tasks of the batch, while the failure text below counts just the
  // one that failed.
  EXPECT_EQ(mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(*representative, *batch, options),
            "Locked 3 devices");
  EXPECT_EQ(mxk_localizedFailureDescriptionForBatchOperationPlatformOptions(*representative, *batch, options),
            "Failed to lock 1 device");

  // Retrying the failed members resends nothing: the remote one may not be retried.
  auto failed = mxk_failedRemoteOperations(*batch);
  ASSERT_EQ(failed.size(), 1u);
  // Given the remote member's task, the session still returns an operation, but one without tasks,
  // so enqueuing it would contact nobody.
  auto retry = session->operationToRetryTaskOperations(failed);
  EXPECT_TRUE(retry->remoteTaskOperations().empty());
}

// Three tablets whose own users are online, and three further students who have no device. The
// tablets' login histories decide who gets which.
TEST_F(ClassActionsRoadTest, AssignACartOfThreeTabletsToThreeStudents) {
  prepareClass({LSKSimulatedDeviceProfile::tabletProfile(11), LSKSimulatedDeviceProfile::tabletProfile(12),
                LSKSimulatedDeviceProfile::tabletProfile(13)},
               {false, false, false}, {"ann", "bea", "cal"});
  ASSERT_FALSE(HasFailure());
  // The cart's history: each student logged in on every tablet, most recently
  // ann on the third, bea on the first, cal on the second.
  auto logIn = [&](std::size_t tablet, const std::string& student, double at) {
    // Set before the request is performed, so the device records the login at this time.
    deviceNow = PFDate(at);
    LSKAssignUserRequest request;
    request.setUserIdentifier(student);
    // The tablet's own user is sent without an address; the three cart students get one.
    if (student != students[tablet].device->configuration().profile.userBaseIdentifier)
      request.setVorelID(student + "@school.example");
    auto outcome = students[tablet].device->state().performRequest(request);
    ASSERT_TRUE(outcome.has_value());
    // A login finishes only after time has passed on the test's clock. Without this step the next
    // login would meet a tablet still busy with the last one.
    clock.advance(60);  // the login step
    PFRunLoop::main().runPending();
  };
  // Raised by 10 before each use: the nine logins of the first round run from 800000010 to
  // 800000090.
  double at = 800000000.0;
  // After this round all three students were last on the third tablet: ann at 800000070, bea at
  // 800000080, cal at 800000090. The history alone would not yet give them different tablets.
  for (std::size_t tablet = 0; tablet < 3; ++tablet)
    for (const char* student : {"ann", "bea", "cal"}) logIn(tablet, student, at += 10);
  // These logins, at 800000100 to 800000120, separate them: ann on index 2, bea on index 0, cal on
  // index 1. The expected assignment below is this one.
  logIn(2, "ann", at += 10);
  logIn(0, "bea", at += 10);
  logIn(1, "cal", at += 10);
  // Then the tablets' own users again, who join the class with them.
  for (std::size_t tablet = 0; tablet < 3; ++tablet)
    logIn(tablet, students[tablet].device->configuration().profile.userBaseIdentifier, at += 10);
  ASSERT_FALSE(HasFailure());

  // Six members, of whom the three tablet users are online.
  openClass(6, 3);
  ASSERT_FALSE(HasFailure());
  std::vector<MXKDeviceUserAssignmentController::Tablet> cart;
  // The cart follows the order of `students`, which makes a tablet's index also the index of its
  // task in the batch.
  for (const auto& road : students) cart.push_back({road.device->identifier(), road.device->name()});
  // A plain operation in place of a real search for devices. The assignment cancels it when it no
  // longer needs it, so the test can watch for that.
  auto browse = std::make_shared<PFOperation>();
  auto batch = MXKDeviceUserAssignmentController::operationForAssigningDevicesToClassMembersCourseIdentifierBrowseOperationDaemonProxyLocalQueue(
      cart, session->classMembers(), courseIdentifier, browse, proxy, PFOperationQueue::mainQueue());
  session->enqueueOperation(batch);
  // The two ends are independent, so the wait covers the batch as well as the cancelled search.
  ASSERT_TRUE(waitWhileNotifying([&] { return batch->isFinished() && browse->isCancelled(); }));
  for (const auto& task : batch->remoteTaskOperations())
    EXPECT_EQ(task->error(), nullptr) << PFVerboseDescription(task->error());

  // Each tablet got its student's assignment, with the class's group.
  const std::map<std::size_t, std::string> expected{{2, "ann"}, {0, "bea"}, {1, "cal"}};
  for (const auto& [tablet, student] : expected) {
    // These requests are wrapped for a device and not for a pair of student and device as the lock
    // is, so the cast goes to another wrapper.
    auto assign = std::dynamic_pointer_cast<LSKAssignUserRequest>(
        std::dynamic_pointer_cast<MXKRemoteDeviceRequest>(batch->remoteTaskOperations()[tablet]->request())
            ->remoteRequest());
    ASSERT_NE(assign, nullptr);
    EXPECT_EQ(assign->vorelID(), student + "@school.example") << "tablet " << tablet;
    // The class's form of the identifier, the short name and the course joined by a slash; the
    // login history above used the short name alone.
    EXPECT_EQ(assign->userIdentifier(), student + "/" + courseIdentifier->stringValue());
    EXPECT_EQ(assign->groupID(), courseIdentifier->groupID());
    // Looked up before the clock is moved on, while the student is still without a device; the
    // lookup passes over online members.
    EXPECT_EQ(memberOfStudent(student)->studentIdentifier(), *assign->userIdentifier());
  }
  // The tablets have accepted the assignments, but the login completes with time, so the current
  // user is read only after this.
  clock.advance(60);
  PFRunLoop::main().runPending();
  EXPECT_EQ(students[2].device->state().currentUserBaseIdentifier(), "ann/" + courseIdentifier->stringValue());
  auto representative = mxk_remoteRequest(*batch);
  // Only the tablets' bit is passed, so the text uses the tablets' word in the plural and not
  // "devices".
  EXPECT_EQ(mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(*representative, *batch, 1),
            "Assigned students to 3 Slatexes");
}

// What the live agenda does with one action: the item for the members.
std::shared_ptr<MXKActionItem> agendaItemFor(const MXKAgendaAction& action, const MXKAgendaActionItemRequirements& requirements) {
  // Kept apart from the item, because an answer may also be null; waiting for a non-null item
  // would then last until the time limit.
  bool answered = false;
  std::shared_ptr<MXKActionItem> item;
  // The callback refers to locals of this function, so the answer has to come before it returns.
  // The loop below keeps the function alive until then, for up to 30.
  mxk_actionItemFor(action, requirements, [&](std::shared_ptr<MXKActionItem> answer) {
    answered = true;
    item = std::move(answer);
  });
  // Not fatal, as the function returns a value. When the time runs out it returns null, which the
  // callers assert against.
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return answered; }, 30));
  return item;
}

// Takes the device's request out of the wrapper for a student and device, or gives null for a task
// wrapped in another way.
std::shared_ptr<KXTTaskRequest> deviceRequestOf(const std::shared_ptr<KXTRemoteTaskOperation>& task) {
  auto pair = std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(task->request());
  return pair ? pair->remoteRequest() : nullptr;
}

// Builds the same lock twice, by way of the agenda and of the toolbar, and compares the two
// batches. Only the agenda's batch is run; the toolbar's serves as the pattern.
TEST_F(ClassActionsRoadTest, AgendaLockAndUnlockSendWhatTheToolbarSends) {
  prepareClass({LSKSimulatedDeviceProfile::tabletProfile(21), LSKSimulatedDeviceProfile::desktopProfile(22)},
               {false, false});
  ASSERT_FALSE(HasFailure());
  openClass(2, 2);
  ASSERT_FALSE(HasFailure());
  auto tablet = memberOfDevice(students[0]);
  auto desktop = memberOfDevice(students[1]);
  ASSERT_TRUE(tablet && desktop);
  // The label in the lock request is worded by platform, so both platforms must be known before
  // either item is built.
  ASSERT_TRUE(waitWhileNotifying([&] { return tablet->platform() == 1 && desktop->platform() == 2; }));
  const std::vector<MXKClassMemberRef> members{tablet, desktop};
  // Both ways get the same members, session and teacher's name, so a difference between the
  // batches can come only from how they were built.
  const MXKAgendaActionItemRequirements requirements(proxy, session, courseIdentifier, members, "Ms. Ada Quill");

  auto agenda = agendaItemFor(MXKLockAgendaAction("lock"), requirements);
  ASSERT_NE(agenda, nullptr);
  auto toolbar = MXKActionItem::lockItemWithMentorixNameClassMembersRequestPerformer(std::string("Ms. Ada Quill"),
                                                                                     members, session);
  // The same identifier means that the agenda's item passes for the toolbar's own kind and not for
  // a variant of it.
  EXPECT_EQ(agenda->identifier(), toolbar->identifier());
  const auto& agendaTasks = agenda->operation()->remoteTaskOperations();
  const auto& toolbarTasks = toolbar->operation()->remoteTaskOperations();
  // The sizes are asserted first, because the loop reads both lists at the same index.
  ASSERT_EQ(agendaTasks.size(), 2u);
  ASSERT_EQ(toolbarTasks.size(), 2u);
  for (std::size_t index = 0; index < 2; ++index) {
    SCOPED_TRACE(index);
    auto agendaPair = std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(agendaTasks[index]->request());
    auto toolbarPair = std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(toolbarTasks[index]->request());
    ASSERT_TRUE(agendaPair && toolbarPair);
    // Compared by content, since each batch may hold identifier objects of its own.
    EXPECT_TRUE(agendaPair->studentDevicePairIdentifier()->isEqual(*toolbarPair->studentDevicePairIdentifier()));
    auto agendaLock = std::dynamic_pointer_cast<LSKLockRequest>(agendaPair->remoteRequest());
    auto toolbarLock = std::dynamic_pointer_cast<LSKLockRequest>(toolbarPair->remoteRequest());
    ASSERT_TRUE(agendaLock && toolbarLock);
    // Compared device by device, because the tablet's text and the desktop's are made for
    // different platforms.
    EXPECT_EQ(agendaLock->lockedByLabel(), toolbarLock->lockedByLabel());
    EXPECT_EQ(agendaLock->handlesNotifications(), toolbarLock->handlesNotifications());
  }
  session->enqueueOperation(agenda->operation());
  ASSERT_TRUE(waitFor([&] { return agenda->operation()->isFinished(); }));
  for (const auto& task : agendaTasks) EXPECT_EQ(task->error(), nullptr) << PFVerboseDescription(task->error());
  EXPECT_EQ(students[0].device->state().device().lockState(), 3);
  EXPECT_EQ(students[0].device->state().lockedByLabel(), "This Slatex has been locked by Ms. Ada Quill");
  EXPECT_EQ(students[1].device->state().device().lockState(), 3);
  // The expected text comes from the function that words it, asked for platform 2, the desktop.
  EXPECT_EQ(students[1].device->state().lockedByLabel(), mxk_lockedByTextForMentorixNameTargetPlatform("Ms. Ada Quill", 2));

  // Follows the lock on purpose: the devices are locked at this point, so a change of state proves
  // that the unlock arrived.
  auto unlock = agendaItemFor(MXKUnlockAgendaAction("unlock"), requirements);
  ASSERT_NE(unlock, nullptr);
  session->enqueueOperation(unlock->operation());
  ASSERT_TRUE(waitFor([&] { return unlock->operation()->isFinished(); }));
  // Any state other than 3, the one a completed lock leaves, counts as unlocked here.
  EXPECT_NE(students[0].device->state().device().lockState(), 3);
  EXPECT_NE(students[1].device->state().device().lockState(), 3);
}

// The agenda asks to open an app and lock into it, the toolbar starts an app lock; the requests
// differ, so the devices' final states are compared and not the requests.
TEST_F(ClassActionsRoadTest, AgendaOpenAppLockedInEndsWhereTheToolbarsAppLockDoes) {
  prepareClass({LSKSimulatedDeviceProfile::tabletProfile(31), LSKSimulatedDeviceProfile::tabletProfile(32),
                LSKSimulatedDeviceProfile::desktopProfile(33)},
               {false, false, false});
  ASSERT_FALSE(HasFailure());
  openClass(3, 3);
  ASSERT_FALSE(HasFailure());
  auto agendaTablet = memberOfDevice(students[0]);
  auto toolbarTablet = memberOfDevice(students[1]);
  auto desktop = memberOfDevice(students[2]);
  ASSERT_TRUE(agendaTablet && toolbarTablet && desktop);
  // Beyond being online, the members must have reported their platform, and the first tablet some
  // capability, since the agenda's choice of members and of locking is made from such facts.
  ASSERT_TRUE(waitWhileNotifying([&] {
    return agendaTablet->platform() == 1 && toolbarTablet->platform() == 1 && desktop->platform() == 2 &&
           agendaTablet->deviceCapabilities() != 0;
  }));

  // The tablets' action aimed at a tablet and the desktop: only the tablet is
  // chosen, and it is locked into the app.
  const MXKOpenAppAgendaAction forTablets("open", "org.example.maths", "Maths Lab", 1, true, nullptr);
  auto item = agendaItemFor(
      forTablets, MXKAgendaActionItemRequirements(proxy, session, courseIdentifier, {agendaTablet, desktop}, "Ms. Ada Quill"));
  ASSERT_NE(item, nullptr);
  // Two members were given and one task came out, so the desktop was left out while the item was
  // built and not refused later.
  ASSERT_EQ(item->operation()->remoteTaskOperations().size(), 1u);
  auto sent = std::dynamic_pointer_cast<LSKOpenAppRequest>(deviceRequestOf(item->operation()->remoteTaskOperations()[0]));
  ASSERT_NE(sent, nullptr);
  // The lock travels inside the open request and is not a second request after it.
  EXPECT_TRUE(sent->lockInApp());
  session->enqueueOperation(item->operation());
  // The toolbar's app lock on the other tablet.
  auto appLock = std::make_shared<LSKStartAppLockRequest>();
  appLock->setBundleIdentifier(std::string("org.example.maths"));
  appLock->setHandlesNotifications(true);
  auto toolbar = session->operationToPerformRequestOnClassMembers(appLock, {toolbarTablet});
  session->enqueueOperation(toolbar);
  // The two batches go to different tablets and may run side by side, so one wait covers both.
  ASSERT_TRUE(waitFor([&] { return item->operation()->isFinished() && toolbar->isFinished(); }));
  EXPECT_EQ(item->operation()->remoteTaskOperations()[0]->error(), nullptr)
      << PFVerboseDescription(item->operation()->remoteTaskOperations()[0]->error());
  EXPECT_EQ(toolbar->remoteTaskOperations()[0]->error(), nullptr);
  // Index 0 is the tablet reached by the agenda, index 1 the one reached by the toolbar.
  for (std::size_t index : {0u, 1u}) {
    SCOPED_TRACE(index);
    const auto& device = students[index].device->state().device();
    EXPECT_TRUE(device.isAppLocked());
    EXPECT_EQ(device.primaryOpenApplication(), "org.example.maths");
  }

  // The desktops' action: the desktop cannot be locked into an app, so it
  // opens the app unlocked and the sheet shows why.
  const MXKOpenAppAgendaAction forDesktops("open-desk", "org.example.maths", "Maths Lab", 2, true, nullptr);
  auto deskItem = agendaItemFor(
      forDesktops, MXKAgendaActionItemRequirements(proxy, session, courseIdentifier, {desktop}, "Ms. Ada Quill"));
  ASSERT_NE(deskItem, nullptr);
  session->enqueueOperation(deskItem->operation());
  ASSERT_TRUE(waitFor([&] { return deskItem->operation()->isFinished(); }));
  const auto& task = deskItem->operation()->remoteTaskOperations().at(0);
  // The task itself succeeded, since the app did open. The refused lock shows up only in the error
  // worked out for the sheet.
  EXPECT_EQ(task->error(), nullptr) << PFVerboseDescription(task->error());
  auto shown = mxk_effectiveErrorForErrorForClassMember(*task->request(), task->error(), desktop.get());
  ASSERT_NE(shown, nullptr);
  // The domain is the one for warnings and not MXKErrorDomain, which sets this apart from a
  // failure such as the remote member's 47.
  EXPECT_TRUE(shown->isErrorWithDomainCode(MXKWarningDomain, 2));
  EXPECT_EQ(shown->localizedDescription(), "Varnix does not support locking to apps");
  EXPECT_FALSE(students[2].device->state().device().isAppLocked());
  EXPECT_EQ(students[2].device->state().device().primaryOpenApplication(), "org.example.maths");
}

// An agenda asset that points at a web page rather than a file.
class LinkBookmark : public MXKBookmarkURL {
 public:
  // The base class is initialized before link_, so the bytes are taken from `link` before it is
  // moved away.
  explicit LinkBookmark(std::string link) : MXKBookmarkURL(PFDataFromString(link)), link_(std::move(link)) {}
  // Resolves to the link without looking at the bookmark's bytes, and leaves both output arguments
  // untouched.
  std::optional<PFURL> URLWithIsStale(bool*, PFErrorRef*) const override { return PFURL::URLWithString(link_); }

 private:
  std::string link_;
};

// Runs the same three items through both ways to share, on separate local devices, and compares
// first the requests and then what the devices hold. The remote member takes part in both and must
// receive nothing.
TEST_F(ClassActionsRoadTest, AgendaShareOfTwoLinksAndAFileLeavesWhatTheSessionsOwnShareLeaves) {
  // Two local devices for the agenda's share, two for the session's own, and
  // a remote one in both.
  prepareClass({LSKSimulatedDeviceProfile::tabletProfile(41), LSKSimulatedDeviceProfile::desktopProfile(42),
                LSKSimulatedDeviceProfile::tabletProfile(43), LSKSimulatedDeviceProfile::desktopProfile(44),
                LSKSimulatedDeviceProfile::tabletProfile(45)},
               {false, false, false, false, true});
  ASSERT_FALSE(HasFailure());
  openClass(5, 5);
  ASSERT_FALSE(HasFailure());
  // Filled in the order of `students`, so an index means the same device in both lists.
  std::vector<MXKClassMemberRef> byDevice;
  for (const auto& road : students) byDevice.push_back(memberOfDevice(road));
  for (const auto& member : byDevice) ASSERT_NE(member, nullptr);
  ASSERT_TRUE(waitWhileNotifying([&] {
    return byDevice[0]->platform() == 1 && byDevice[1]->platform() == 2 && byDevice[2]->platform() == 1 &&
           byDevice[3]->platform() == 2 && byDevice[4]->isRemote();
  }));
  // The local devices are not shared between the two lists. A device in both would hold two
  // copies, and it could not be told which way had delivered what.
  const std::vector<MXKClassMemberRef> agendaMembers{byDevice[0], byDevice[1], byDevice[4]};
  const std::vector<MXKClassMemberRef> sessionMembers{byDevice[2], byDevice[3], byDevice[4]};

  // mkdir makes a single level, so the parent folder is created first. The results are not looked
  // at, and a folder left by an earlier test is simply used again.
  const std::string folder =
      PFPathByAppendingComponent(PFHomeDirectory(), "class-actions/teacher-" + courseIdentifier->stringValue());
  ::mkdir(PFPathByDeletingLastPathComponent(folder).c_str(), 0700);
  ::mkdir(folder.c_str(), 0700);
  const std::string filePath = PFPathByAppendingComponent(folder, "Field notes.txt");
  std::string contents;
  // The lines add up to 368,890 bytes: 14 fixed characters in each of the 20,000, and 88,890
  // digits.
  for (int line = 0; line < 20000; ++line) contents += "Contour line " + std::to_string(line) + "\n";
  // Binary mode keeps the line breaks as they are, so the file has the very bytes that the digest
  // below is taken from.
  std::ofstream(filePath, std::ios::binary) << contents;
  const std::string expectedDigest = PFSHA256Hex(contents);
  const std::vector<std::string> links{"https://school.example/maps", "https://school.example/rivers"};
  // The file stands between the links, so the checks on the devices also show that it does not
  // disturb the order of the links.
  const std::vector<PFURL> URLs{*PFURL::URLWithString(links[0]), PFURL::fileURLWithPath(filePath),
                                *PFURL::URLWithString(links[1])};

  PFErrorRef bookmarkError;
  // A true bookmark of the file, unlike the two links, so the agenda has to resolve it to reach
  // the same URL as the session.
  auto fileBookmark = MXKBookmarkURL::initWithURL(URLs[1], &bookmarkError);
  ASSERT_NE(fileBookmark, nullptr) << PFVerboseDescription(bookmarkError);
  const MXKShareAgendaAction action(
      "share",
      {std::make_shared<MXKAgendaAsset>(std::make_shared<LinkBookmark>(links[0])),
       std::make_shared<MXKAgendaAsset>(fileBookmark),
       std::make_shared<MXKAgendaAsset>(std::make_shared<LinkBookmark>(links[1]))},
      nullptr);
  auto item = agendaItemFor(
      action, MXKAgendaActionItemRequirements(proxy, session, courseIdentifier, agendaMembers, "Ms. Ada Quill"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->identifier(), "Share");
  auto agendaBatch = std::dynamic_pointer_cast<MXKBatchShareTaskOperation>(item->operation());
  ASSERT_NE(agendaBatch, nullptr);
  // The session gets the URLs directly, with the sandbox extension switched on; the comparison
  // below expects the agenda's share to carry the same extensions.
  auto sessionBatch = std::dynamic_pointer_cast<MXKBatchShareTaskOperation>(
      session->operationToShareURLsExtendingSandboxToClassMembersWithCourseIdentifier(URLs, true, sessionMembers,
                                                                                      courseIdentifier));
  ASSERT_NE(sessionBatch, nullptr);

  // One share request each, alike but for the members and the UUID.
  auto agendaShare = std::dynamic_pointer_cast<MXKShareRequest>(agendaBatch->shareOperation()->request());
  auto sessionShare = std::dynamic_pointer_cast<MXKShareRequest>(sessionBatch->shareOperation()->request());
  ASSERT_TRUE(agendaShare && sessionShare);
  ASSERT_TRUE(agendaShare->urls().has_value());
  EXPECT_EQ(*agendaShare->urls(), URLs);
  EXPECT_EQ(agendaShare->urls(), sessionShare->urls());
  EXPECT_EQ(agendaShare->targetType(), sessionShare->targetType());
  EXPECT_EQ(agendaShare->sandboxExtensions(), sessionShare->sandboxExtensions());
  EXPECT_TRUE(agendaShare->courseIdentifier()->isEqual(*sessionShare->courseIdentifier()));
  EXPECT_NE(agendaShare->observingUUID(), sessionShare->observingUUID());
  EXPECT_TRUE(agendaShare->handlesNotifications());
  // The remote member has a tracker as well, which later carries its refusal.
  ASSERT_EQ(agendaBatch->remoteTaskOperations().size(), 3u);
  ASSERT_EQ(sessionBatch->remoteTaskOperations().size(), 3u);

  // The sheet asks the share request for the batch's texts.
  MXKActionTargetPlatformOptions options = 0;
  for (const auto& member : agendaMembers)
    options |= MXKActionTargetPlatformOptionsFromLSKDevicePlatform(static_cast<std::int64_t>(member->platform()));
  ASSERT_EQ(options, 3u);
  // Counts what is shared and not the receivers: two links and one file.
  EXPECT_EQ(mxk_localizedProgressDescriptionForBatchOperationPlatformOptions(*agendaShare, *agendaBatch, options),
            "Sharing 3 items…");
  // Referred to as the base class, so the wording has to be found for a request whose static type
  // says nothing about sharing.
  const KXTTaskRequest& asRequest = *agendaShare;
  EXPECT_EQ(mxk_localizedErrorDescriptionWithError(asRequest, LSKErrorWithCodeAndUserInfo(LSKErrorMissingItem)),
            "An internal error occurred");
  // A cancellation has its own short text, whereas the missing item above is shown as a general
  // internal error.
  EXPECT_EQ(mxk_localizedErrorDescriptionWithError(asRequest, KXTErrorWithCodeAndUserInfo(KXTErrorCancelled)),
            "Canceled");

  auto hub = daemon->lessonaryManager();
  // One after the other: the second share is enqueued once the daemon has no current share left.
  // The batch finishing is not enough for that, so both are waited for.
  for (const auto& batch : {agendaBatch, sessionBatch}) {
    session->enqueueOperation(batch);
    ASSERT_TRUE(waitFor([&] { return batch->isFinished(); }));
    ASSERT_TRUE(waitFor([&] { return hub->currentShareOperation() == nullptr; }));
  }

  for (const auto& batch : {agendaBatch, sessionBatch}) {
    SCOPED_TRACE(batch == agendaBatch ? "agenda" : "session");
    EXPECT_EQ(batch->shareOperation()->error(), nullptr) << PFVerboseDescription(batch->shareOperation()->error());
    const auto& trackers = batch->remoteTaskOperations();
    // Asked of the batch and not of the task, because the trackers are not sent themselves; the
    // batch knows what the share reported for each.
    EXPECT_EQ(batch->trackingErrorForOperation(*trackers[0]), nullptr)
        << PFVerboseDescription(batch->trackingErrorForOperation(*trackers[0]));
    EXPECT_EQ(batch->trackingErrorForOperation(*trackers[1]), nullptr)
        << PFVerboseDescription(batch->trackingErrorForOperation(*trackers[1]));
    // The remote member cannot take the file and is not sent the share.
    auto remoteError = batch->trackingErrorForOperation(*trackers[2]);
    ASSERT_NE(remoteError, nullptr);
    EXPECT_TRUE(remoteError->isErrorWithDomainCode(MXKErrorDomain, 47)) << PFVerboseDescription(remoteError);
    EXPECT_EQ(mxk_localizedErrorDescriptionWithError(*trackers[2]->request(), remoteError),
              "Sharing files requires proximity");
    // Only the remote member's tracker counts as failed, although the share operation as a whole
    // ended without an error.
    ASSERT_EQ(mxk_failedRemoteOperations(*batch).size(), 1u);

    const auto& share = *std::dynamic_pointer_cast<MXKShareRequest>(batch->shareOperation()->request());
    EXPECT_EQ(mxk_localizedProgressDescriptionForBatchOperationPlatformOptions(share, *batch, options),
              "Sharing 3 items…");
    // The number is that of the trackers, the remote one included.
    EXPECT_EQ(mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(share, *batch, options),
              "Shared to 3 devices…");
    EXPECT_EQ(mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(share, *batch, 1),
              "Shared to 3 Slatexes…");
    EXPECT_EQ(mxk_localizedFailureDescriptionForBatchOperationPlatformOptions(share, *batch, options),
              mxk_localizedFailureDescriptionForBatchOperation(share, *batch, options));
  }

  // Each device of either share holds the two links, in order, and the file.
  for (std::size_t index : {0u, 1u, 2u, 3u}) {
    // Indexes 0 and 1 received the agenda's share, 2 and 3 the session's; all four are held to the
    // same result.
    SCOPED_TRACE(index);
    const auto& state = students[index].device->state();
    // Just the links are opened, in their order; the file is received and not opened as a URL.
    EXPECT_EQ(state.openedURLs(), links);
    ASSERT_EQ(state.receivedFiles().size(), 1u);
    // The digest proves that the whole content arrived, which the name and the count of files
    // would not.
    EXPECT_EQ(state.receivedFiles().front().sha256, expectedDigest);
    EXPECT_EQ(PFLastPathComponent(state.receivedFiles().front().path), "Field notes.txt");
    // A file lands inside the home of its own device and not in the teacher's folder, which this
    // process could reach too.
    EXPECT_TRUE(PFPathIsInside(state.receivedFiles().front().path, students[index].device->home().directory()));
  }
  // The links are missing here as well: because of the file the remote member is left out of the
  // entire share.
  EXPECT_TRUE(students[4].device->state().openedURLs().empty());
  EXPECT_TRUE(students[4].device->state().receivedFiles().empty());
}

// Three shares of the same links to the same four members, leaving out two, all and none. The
// devices keep what they opened, so the later checks build on the earlier shares.
TEST_F(ClassActionsRoadTest, AShareThatLeavesPairsOutReachesOnlyTheOtherDevices) {
  prepareClass({LSKSimulatedDeviceProfile::tabletProfile(51), LSKSimulatedDeviceProfile::desktopProfile(52),
                LSKSimulatedDeviceProfile::tabletProfile(53), LSKSimulatedDeviceProfile::desktopProfile(54)},
               {false, false, false, false});
  ASSERT_FALSE(HasFailure());
  openClass(4, 4);
  ASSERT_FALSE(HasFailure());
  std::vector<MXKClassMemberRef> members;
  for (const auto& road : students) members.push_back(memberOfDevice(road));
  for (const auto& member : members) ASSERT_NE(member, nullptr);
  const std::vector<std::string> links{"https://school.example/maps", "https://school.example/rivers"};
  const std::vector<PFURL> URLs{*PFURL::URLWithString(links[0]), *PFURL::URLWithString(links[1])};
  auto hub = daemon->lessonaryManager();
  // Through the protocol the view models hold.
  MXKRequestPerformingProtocol& performer = *session;
  // The sandbox extension is switched off, as the share consists of links alone. Just the excluded
  // pairs differ between the three calls.
  auto share = [&](const MXKStudentDevicePairIdentifierSet& excluded) {
    return std::dynamic_pointer_cast<MXKBatchShareTaskOperation>(
        performer.operationToShareURLsExtendingSandboxToClassMembersWithCourseIdentifierExcludingPairIdentifiers(
            URLs, false, members, courseIdentifier, excluded));
  };
  // Its assertions leave only the lambda, which is why HasFatalFailure is checked after every
  // call.
  auto run = [&](const std::shared_ptr<MXKBatchShareTaskOperation>& batch) {
    session->enqueueOperation(batch);
    ASSERT_TRUE(waitFor([&] { return batch->isFinished(); }));
    // The batch can finish before the daemon has let go of the share; the next one starts from a
    // daemon without a current share.
    ASSERT_TRUE(waitFor([&] { return hub->currentShareOperation() == nullptr; }));
  };
  // Returns a copy, so a result does not change when the device opens more.
  auto opened = [&](std::size_t index) { return students[index].device->state().openedURLs(); };

  // Pairs equal to the second and fourth members' (copies, not the
  // members' own objects) leave those two out, the others keep their order.
  auto some = share({members[1]->studentDevicePairIdentifier()->copy(), members[3]->studentDevicePairIdentifier()->copy()});
  ASSERT_NE(some, nullptr);
  ASSERT_EQ(some->remoteTaskOperations().size(), 2u);
  // The request carries its receivers as one encoded string. Decoding it shows who was left out
  // before sending, and not just who ended up without links.
  auto request = std::dynamic_pointer_cast<MXKShareRequest>(some->shareOperation()->request());
  ASSERT_TRUE(request && request->targetIdentifier());
  auto targets = MXKStudentDevicePairIdentifier::studentDevicePairIdentifiersFromBase64String(*request->targetIdentifier());
  ASSERT_EQ(targets.size(), 2u);
  // The remaining pairs are the first and the third member's, in the order in which the members
  // were given.
  EXPECT_TRUE(targets[0]->isEqual(*members[0]->studentDevicePairIdentifier()));
  EXPECT_TRUE(targets[1]->isEqual(*members[2]->studentDevicePairIdentifier()));
  run(some);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(some->shareOperation()->error(), nullptr) << PFVerboseDescription(some->shareOperation()->error());
  for (const auto& tracker : some->remoteTaskOperations())
    EXPECT_EQ(some->trackingErrorForOperation(*tracker), nullptr)
        << PFVerboseDescription(some->trackingErrorForOperation(*tracker));
  // Devices 0 and 2 hold the two links once; this is the starting point for the counts further
  // down.
  EXPECT_EQ(opened(0), links);
  EXPECT_EQ(opened(2), links);
  EXPECT_TRUE(opened(1).empty());
  EXPECT_TRUE(opened(3).empty());

  // Everybody left out: no tracker, and the daemon is sent no share.
  auto none = share({members[0]->studentDevicePairIdentifier(), members[1]->studentDevicePairIdentifier(),
                     members[2]->studentDevicePairIdentifier(), members[3]->studentDevicePairIdentifier()});
  // Leaving everybody out still gives a batch and not null, so callers can enqueue it like any
  // other.
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->remoteTaskOperations().empty());
  // A batch without trackers must finish as well; otherwise the wait in here would run out.
  run(none);
  ASSERT_FALSE(HasFatalFailure());
  // Still the two links of the first share: a second delivery would have made it four.
  EXPECT_EQ(opened(0), links);
  EXPECT_TRUE(opened(1).empty());

  // Nobody left out: every device.
  auto all = share({});
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->remoteTaskOperations().size(), 4u);
  run(all);
  ASSERT_FALSE(HasFatalFailure());
  // Devices 1 and 3 were left out twice, so they hold the links once, from this share.
  EXPECT_EQ(opened(1), links);
  EXPECT_EQ(opened(3), links);
  // Two links from the first share and two from this one; a repeated link is opened again and not
  // dropped as a duplicate.
  EXPECT_EQ(opened(0).size(), 4u) << "the first share's links, then this one's";
}

}  // namespace class_actions_road_test
