// Teacher commands through their action view models and progress sheets, as
// the app runs them, against this process's real daemon and a class of
// simulated tablets and desktops on the manual clock: per-student rows in
// name order with the students' faces, the outcome texts, Retry of the
// failed students only, devices that wait to be unlocked or ask their
// student for permission, devices that cannot hide apps, assigning a device
// group's free shared tablets, and a password reset whose temporary
// password is sent to the student's shared tablet.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/open_app/LVMRecentApplicationStorage.h"
#include "LessonaryViewModelKit/classes/password_reset/LVMResetStudentManagedVorelIDPasswordOperation.h"
#include "LessonaryViewModelKit/classes/password_reset/LVMUserCredentialStore.h"
#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "LessonaryViewModelKit/session/actions/LVMConcreteAssignDevicesActionViewModel.h"
#include "LessonaryViewModelKit/session/actions/LVMConcreteDeviceGroupViewModel.h"
#include "LessonaryViewModelKit/session/actions/LVMConcreteNavigateActionViewModel.h"
#include "LessonaryViewModelKit/session/actions/LVMConcreteOpenAppActionViewModel.h"
#include "LessonaryViewModelKit/session/actions/LVMConcreteResetPasswordActionViewModel.h"
#include "LessonaryViewModelKit/session/actions/LVMDeviceCommandActionViewModels.h"
#include "LessonaryViewModelKit/session/casting/LVMBeamcastActionViewModel.h"
#include "LessonaryViewModelKit/session/casting/LVMBeamcastRouteViewModels.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModelFactory.h"
#include "LessonaryViewModelKit/session/factory/LVMConcreteClassSessionViewModel.h"
#include "LessonaryViewModelKit/session/progress/LVMConcreteActionProgressViewModel.h"
#include "LessonaryViewModelKit/session/progress/LVMConcreteResetPasswordActionProgressViewModel.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/client/MXKTaskRequestBehaviourAdditions.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUserDefaultsPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "app/LSAVorelIDAuthentication.h"
#include "app/testing/LSAAppTest.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/testkit/PFLoopbackHTTPSServer.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/requests/LSKAssignUserRequest.h"
#include "platform/lessonarykit/requests/LSKLogOutUserRequest.h"
#include "platform/lessonarykit/requests/LSKOpenAppRequest.h"
#include "platform/lessonarykit/requests/LSKOpenURLRequest.h"
#include "platform/lessonarykit/requests/LSKStartAppLockRequest.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceState.h"

namespace action_progress_road_test {

// Runs mxk_configureTestDaemon() while the file's globals are initialized, so the daemon is
// configured before a test body starts. Only the call matters; nothing reads the flag, hence
// maybe_unused.
[[maybe_unused]] const bool kActionProgressRoadDaemonConfigured = mxk_configureTestDaemon();

// The pointers do not own their text, so the names must be literals or otherwise outlive the
// class. Copying a vector of these copies pointers, not characters.
struct StudentName {
  const char* given;
  const char* family;
};

// Gives the tests a running class and the helpers to read it. A test calls startClass() first,
// since the other helpers use the class it sets up. `students`, `clock`, `daemon` and the wait
// functions are inherited.
class LVMActionProgressRoadTest : public LSAAppTest {
 protected:
  // Tablets first, then desktops; `configure` adjusts each device's plan.
  // The names past the devices' are students without a device. Every
  // student's account is their given name, lower case, at school.example.
  void startClass(std::size_t tablets, std::size_t desktops, const std::vector<StudentName>& names,
                  const std::function<void(std::size_t, DevicePlan&)>& configure = nullptr) {
    // `names` needs at least tablets + desktops entries, because the loop below indexes it once
    // per device without a check.
    std::vector<DevicePlan> devices(tablets + desktops);
    for (std::size_t index = 0; index < devices.size(); ++index) {
      // Profile numbers start at 1 and run on across both kinds, so no two devices share one. With
      // 3 tablets and 2 desktops, indexes 0 to 2 get tablet profiles 1 to 3, and indexes 3 and 4
      // get desktop profiles 4 and 5.
      devices[index].configuration.profile = index < tablets ? LSKSimulatedDeviceProfile::tabletProfile(index + 1)
                                                             : LSKSimulatedDeviceProfile::desktopProfile(index + 1);
      // Taken after the assignment above and by reference, so the names are written into the plan
      // itself and not into a copy.
      auto& profile = devices[index].configuration.profile;
      profile.userGivenName = names[index].given;
      profile.userFamilyName = names[index].family;
      profile.userDisplayName = std::string(names[index].given) + " " + names[index].family;
      // Called last, so a test can override anything set above, such as the system version, as
      // well as add faults.
      if (configure) configure(index, devices[index]);
    }
    ClassPlan plan{.folder = "action-road", .courseName = "Biology", .devices = devices};
    // Picks up where the devices stop: with 3 tablets and 5 names, indexes 3 and 4 become students
    // without a device.
    for (std::size_t index = devices.size(); index < names.size(); ++index) plan.deviceLessStudents.push_back(account(names[index]));
    // Captures `names` by value because the callback is stored in the plan and must not depend on
    // the caller's argument. `index` is looked up in `names`, so students have to be counted in
    // that order, those with devices first.
    plan.studentRecord = [names](const std::string& identifier, std::size_t index) {
      auto student = std::make_shared<MXKStudent>(identifier);
      student->setGivenName(std::string(names[index].given));
      student->setFamilyName(std::string(names[index].family));
      student->setDisplayName(std::string(names[index].given) + " " + names[index].family);
      student->setVorelID(account(names[index]) + "@school.example");
      return student;
    };
    controller = runClass(plan);
    // A fatal gtest assertion only returns from the function it is in. Without this check a failed
    // runClass() would be followed by a use of `controller`. The tests repeat the check after
    // startClass() and logOut() for the same reason.
    if (HasFatalFailure()) return;
    // Waits for two things, as the tests need both: a member online for every device, and a course
    // to hand to the action view models. Students without a device are not counted, so 3 tablets
    // and 5 names wait for 3.
    ASSERT_TRUE(waitWhileNotifying([&] { return onlineMembers() == devices.size() && controller->course(); }))
        << onlineMembers() << " members online";
  }
  static std::string account(const StudentName& name) {
    std::string text = name.given;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold for characters outside ASCII.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
  std::size_t onlineMembers() const {
    std::size_t online = 0;
    for (const auto& member : controller->classMembers()) online += member->isOnline() ? 1 : 0;
    return online;
  }
  // Takes an index into `students`, not into the controller's member list, and matches by device
  // identifier, so the order of the members does not matter. Null when no member is at that
  // device.
  MXKClassMemberRef memberOfDevice(std::size_t index) const {
    for (const auto& member : controller->classMembers())
      if (member->deviceIdentifier() == students[index].device->identifier()) return member;
    return nullptr;
  }
  // Finds students without a device too, which memberOfDevice() cannot. The first match wins, so
  // given names must differ within a test; null when nobody has the name.
  MXKClassMemberRef memberNamed(const std::string& given) const {
    for (const auto& member : controller->classMembers())
      if (member->givenName() == given) return member;
    return nullptr;
  }
  // The tablet's user logs out; it shows its login window.
  void logOut(std::size_t index) {
    // Performed on the simulated device directly, as if the student did it there. The class learns
    // of it later, so a test that depends on the members must still wait.
    auto outcome = students[index].device->state().performRequest(LSKLogOutUserRequest());
    ASSERT_TRUE(outcome.has_value());
    // The change to the login window takes time on the manual clock. Advancing by the full
    // duration makes it due, and running the pending work lets it happen before the state is
    // checked.
    clock.advance(LSKSimulatedDeviceState::kDefaultLoginTransitionDuration);
    PFRunLoop::main().runPending();
    ASSERT_EQ(students[index].device->state().device().loginState(), 3);
  }
  // The sheet the class-session screen makes for an action with an operation.
  std::shared_ptr<LVMConcreteActionProgressViewModel> perform(LVMConcreteActionViewModel& action) {
    // The sheet is under way as soon as it is made; there is no separate start call. Whatever
    // should shape the run, such as refusals or answer delays, has to be set on the devices
    // beforehand.
    return LVMConcreteActionProgressViewModel::make(action.title(), action.operation(), action.canRetry(), controller,
                                                    action.classMembers(), controller->course());
  }
  // Keeps the sheet's own order instead of sorting, so a comparison with the result checks the
  // order of the rows as well as their names.
  static std::vector<std::string> rowNames(const LVMConcreteActionProgressViewModel& sheet) {
    std::vector<std::string> names;
    for (const auto& row : sheet.sortedProgressDetails()) names.push_back(row->studentName());
    return names;
  }
  // The finish button comes on after success and after failure alike, so this says only that the
  // run is over; check state() afterwards. A cancelled sheet leaves the button off, so this wait
  // would not succeed for it.
  bool waitForEnd(const LVMConcreteActionProgressViewModel& sheet) {
    return waitFor([&] { return sheet.isFinishButtonEnabled(); });
  }

  // Null until startClass() has run the class, and dereferenced by the member helpers without a
  // check.
  std::shared_ptr<MXKClassSessionController> controller;
};

// Order matters, because tests choose devices by index into this list. Zoe Adams and Ava Cole sort
// one way by full name and the other way by family name, so rows in the wrong order would show.
const std::vector<StudentName> kFive{{"Mia", "Stone"}, {"Zoe", "Adams"}, {"Leo", "Brook"}, {"Ava", "Cole"}, {"Kai", "Dunn"}};

// Index 1 is a tablet and index 3 the first of the two desktops, so both platforms have a refusal.
// Five requests go out, three succeed, and the retry covers the remaining two.
TEST_F(LVMActionProgressRoadTest, LockingThreeTabletsAndTwoDesktopsWithTwoFailuresThenRetryingTheTwo) {
  // Zoe's tablet and Ava's desktop refuse locks.
  startClass(3, 2, kFive, [](std::size_t index, DevicePlan& plan) {
    // Faults are matched by the request's class name given as text. Setting them in the plan means
    // the devices refuse from the start.
    if (index == 1 || index == 3) plan.configuration.faults.refusedRequestClasses = {"LSKLockRequest"};
  });
  if (HasFatalFailure()) return;
  auto lock = std::make_shared<LVMConcreteLockActionViewModel>(controller->course(), controller->classMembers(),
                                                               std::string("Ms. Ada Quill"), controller);
  ASSERT_EQ(lock->classMembers().size(), 5u);
  // Tablets and desktops together make the platform Mixed, which is why the texts below say
  // "devices". A class of tablets alone gets "Slatexes", as a later test shows.
  EXPECT_EQ(lock->platform(), LVMActionPlatform::Mixed);
  auto sheet = perform(*lock);
  EXPECT_EQ(sheet->state(), LVMActionProgressState::Started);
  EXPECT_EQ(sheet->statusText(), "Locking devices…");
  EXPECT_TRUE(sheet->isCancelButtonEnabled());
  EXPECT_FALSE(sheet->isFinishButtonEnabled());
  ASSERT_TRUE(waitForEnd(*sheet));

  // Partly failed, because three of the five devices accepted the lock; Failed is the state when
  // none does.
  EXPECT_EQ(sheet->state(), LVMActionProgressState::PartlyFailed);
  EXPECT_EQ(sheet->statusText(), "Failed to lock 2 devices");
  // Only the failed students have rows once the run is over. The order follows the full name,
  // given name first: by family name Adams would come before Cole.
  EXPECT_EQ(rowNames(*sheet), (std::vector<std::string>{"Ava Cole", "Zoe Adams"})) << "failed rows in name order";
  for (const auto& row : sheet->sortedProgressDetails()) {
    EXPECT_EQ(row->state(), LVMActionProgressDetailState::Failed);
    EXPECT_FALSE(row->statusText().empty());
  }
  // Each row shows its student's face, made at the row's size.
  ASSERT_TRUE(waitFor([&] {
    const auto rows = sheet->sortedProgressDetails();
    return std::all_of(rows.begin(), rows.end(), [](const auto& row) { return row->studentImage() != nullptr; });
  })) << "the faces of the failed rows are fetched";
  // Holds the row itself, so the key check below keeps watching the same object whatever the sheet
  // does with its list.
  const auto faced = sheet->sortedProgressDetails()[0];
  // The width before anyone sets a size is 32, so asking for 48 below is a real change.
  EXPECT_EQ(faced->studentImage()->size().width, 32);
  // Bound as the row's view binds to it: a new size brings one new face.
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteActionProgressDetailViewModel",
      [&]() -> PFObservable& { return *faced; },
      LVMConcreteActionProgressDetailViewModel::observableKeys(),
      {{"studentImage", [&] { return lvm_observableValue(faced->studentImage()); }}},
      {
          {"the row is drawn larger",
           {},
           [&] {
             faced->setImageSize({48, 48});
             // Waits inside the step so that the announcement is counted here. If the face arrived
             // later, it would fall into the next step, which expects silence.
             ASSERT_TRUE(waitFor([&] { return faced->studentImage()->size().width == 48; }))
                 << "a new size fetches the face again";
           },
           {"studentImage"}},
          {"the row is drawn at that size again",
           {},
           [&] {
             // The row already has this size, so no new face is due and the step's list of
             // expected keys is empty.
             faced->setImageSize({48, 48});
           },
           {}},
      },
  });
  EXPECT_EQ(figures.keys, 1u);
  EXPECT_TRUE(sheet->isRetryButtonEnabled());
  EXPECT_FALSE(sheet->isCancelButtonEnabled());
  // Kept before retry() replaces the sheet's operation, so that the two batches can be compared.
  auto first = std::dynamic_pointer_cast<KXTBatchRemoteTaskOperation>(sheet->operation());

  // The two devices stop refusing; Retry sends exactly their two requests.
  students[1].device->setRefusedRequestClasses({});
  students[3].device->setRefusedRequestClasses({});
  // The new batch is in place when retry() returns, which lets the checks below read it without
  // waiting.
  sheet->retry();
  auto second = std::dynamic_pointer_cast<KXTBatchRemoteTaskOperation>(sheet->operation());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  // Two requests and not five: the devices that already locked are not asked again.
  ASSERT_EQ(second->remoteTaskOperations().size(), 2u);
  // Each request in the batch is wrapped in a pair request that names its target, and the device
  // identifier is read from there.
  std::vector<std::string> retried;
  for (const auto& operation : second->remoteTaskOperations())
    retried.push_back(*std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(operation->request())
                           ->studentDevicePairIdentifier()
                           ->deviceIdentifier());
  std::vector<std::string> refusing{students[1].device->identifier(), students[3].device->identifier()};
  // Both lists are sorted before the comparison because the order of requests within a batch is
  // not part of what is checked.
  std::sort(retried.begin(), retried.end());
  std::sort(refusing.begin(), refusing.end());
  EXPECT_EQ(retried, refusing);
  // The reset of the sheet is immediate: back to Started, rows gone and Retry off before the main
  // loop has run again.
  EXPECT_EQ(sheet->state(), LVMActionProgressState::Started);
  EXPECT_TRUE(sheet->sortedProgressDetails().empty());
  EXPECT_FALSE(sheet->isRetryButtonEnabled());
  ASSERT_TRUE(waitForEnd(*sheet));
  EXPECT_EQ(sheet->state(), LVMActionProgressState::Succeeded);
  // The count covers the retry's two requests only, although five devices are locked by now.
  EXPECT_EQ(sheet->statusText(), "Locked 2 devices");
  EXPECT_TRUE(sheet->sortedProgressDetails().empty());
  // Read from the devices themselves, and for all five, so the three locked by the first batch are
  // checked along with the two retried.
  for (const auto& student : students) EXPECT_EQ(student.device->state().device().lockState(), 3);
  // The members learn of the lock from what their devices report, which can come after the sheet
  // has ended, so this has to wait.
  ASSERT_TRUE(waitWhileNotifying([&] {
    const auto members = controller->classMembers();
    return std::all_of(members.begin(), members.end(), [](const MXKClassMemberRef& member) { return member->lockState() == 3; });
  })) << "the members report their devices locked";
}

// A batch made elsewhere names copies of the members' pairs, not the pair
// objects the members hold: the sheet still finds each answer's student, for
// the rows and for the platform its texts name.
TEST_F(LVMActionProgressRoadTest, ABatchNamingCopiesOfTheMembersPairsStillFindsItsStudents) {
  // Zoe's tablet refuses locks.
  startClass(3, 0, kFive, [](std::size_t index, DevicePlan& plan) {
    if (index == 1) plan.configuration.faults.refusedRequestClasses = {"LSKLockRequest"};
  });
  if (HasFatalFailure()) return;
  // Five names but three tablets: Ava and Kai have no device and are left out, because only online
  // members are to be sent a request.
  std::vector<MXKClassMemberRef> members;
  for (const auto& member : controller->classMembers())
    if (member->isOnline()) members.push_back(member);
  ASSERT_EQ(members.size(), 3u);
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> operations;
  for (const auto& member : members) {
    const auto& pair = *member->studentDevicePairIdentifier();
    auto wrapped = std::make_shared<MXKStudentDevicePairRequest>();
    // Builds a new identifier with the same student and device. It equals the member's pair by
    // value but is another object, so a lookup by pointer would find no student.
    wrapped->setStudentDevicePairIdentifier(
        std::make_shared<MXKStudentDevicePairIdentifier>(pair.studentIdentifier(), pair.deviceIdentifier()));
    wrapped->setRemoteRequest(
        mxk_lockRequestWithMentorixNameTargetPlatform("Ms. Ada Quill", static_cast<long>(member->platform())));
    operations.push_back(controller->operationForRequest(wrapped));
  }
  // Made directly and not through perform(), since the batch belongs to no action view model. The
  // title, the permission to retry and the members are therefore given by hand.
  auto sheet = LVMConcreteActionProgressViewModel::make("Lock", std::make_shared<KXTBatchRemoteTaskOperation>(operations),
                                                        true, controller, members, controller->course());
  // All three targets are tablets, so the text names that platform. The sheet can only know this
  // if it matched the copied pairs to their members.
  EXPECT_EQ(sheet->statusText(), "Locking Slatexes…");
  ASSERT_TRUE(waitForEnd(*sheet));
  EXPECT_EQ(sheet->state(), LVMActionProgressState::PartlyFailed);
  // The singular form, as one of the three tablets refused.
  EXPECT_EQ(sheet->statusText(), "Failed to lock 1 Slatex");
  EXPECT_EQ(rowNames(*sheet), (std::vector<std::string>{"Zoe Adams"}));
}

// The sheet bound as its view binds to it while a lock with one refusing
// tablet runs, is retried and ends well: each key answers its getter, the
// buttons and the rows are announced once per change, and the second line
// (which only subclasses use) stays silent.
TEST_F(LVMActionProgressRoadTest, TheSheetsKeysAnswerAndFollowALockItsRetryAndItsEnd) {
  startClass(2, 0, {{"Mia", "Stone"}, {"Zoe", "Adams"}}, [](std::size_t index, DevicePlan& plan) {
    if (index == 1) plan.configuration.faults.refusedRequestClasses = {"LSKLockRequest"};
  });
  if (HasFatalFailure()) return;
  auto lock = std::make_shared<LVMConcreteLockActionViewModel>(controller->course(), controller->classMembers(),
                                                               std::string("Ms. Ada Quill"), controller);
  auto sheet = perform(*lock);
  // The texts move with each step the daemon reports, at its own pace.
  const std::set<std::string> progress = {"state", "statusText"};
  // In each step the fourth entry names the keys to be announced once, and the last one the keys
  // whose number of announcements is left open, here `progress`. substatusText appears in no step,
  // so an announcement of it would be unexpected.
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteActionProgressViewModel",
      [&]() -> PFObservable& { return *sheet; },
      LVMConcreteActionProgressViewModel::observableKeys(),
      {
          {"state", [&] { return lvm_observableValue(sheet->state()); }},
          {"statusText", [&] { return PFValue(sheet->statusText()); }},
          {"substatusText", [&] { return PFValue(sheet->substatusText()); }},
          {"finishButtonEnabled", [&] { return PFValue(sheet->isFinishButtonEnabled()); }},
          {"cancelButtonEnabled", [&] { return PFValue(sheet->isCancelButtonEnabled()); }},
          {"retryButtonEnabled", [&] { return PFValue(sheet->isRetryButtonEnabled()); }},
          {"sortedProgressDetails", [&] { return lvm_observableValue(sheet->sortedProgressDetails()); }},
      },
      {
          {"the lock ends with Zoe's tablet refusing", {},
           [&] {
             // The end turns Finish and Retry on, turns Cancel off and brings Zoe's row, which
             // accounts for the four keys of this step.
             ASSERT_TRUE(waitForEnd(*sheet));
             ASSERT_EQ(rowNames(*sheet), std::vector<std::string>{"Zoe Adams"});
           },
           {"finishButtonEnabled", "cancelButtonEnabled", "retryButtonEnabled", "sortedProgressDetails"}, {}, progress},
          {"the teacher retries", {},
           [&] {
             students[1].device->setRefusedRequestClasses({});
             // Undoes the same four in one call: Finish and Retry go off, Cancel comes on and the
             // row goes.
             sheet->retry();
             ASSERT_TRUE(sheet->sortedProgressDetails().empty());
           },
           {"finishButtonEnabled", "cancelButtonEnabled", "retryButtonEnabled", "sortedProgressDetails"}, {}, progress},
          {"the retry ends well", {},
           [&] { ASSERT_TRUE(waitForEnd(*sheet)); },
           {"finishButtonEnabled", "cancelButtonEnabled"}, {}, progress},
      },
  });
  // After a good end Retry stays off and there are still no rows, so the last step expects only
  // the finish and cancel buttons to be announced.
  EXPECT_EQ(sheet->state(), LVMActionProgressState::Succeeded);
  // Singular and counting the retry alone: Mia's tablet was locked by the first batch.
  EXPECT_EQ(sheet->statusText(), "Locked 1 Slatex");
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

// Follows one sheet over about five seconds of the manual clock. Mia's tablet answers at once and
// has no row; Zoe's keeps its row from the start until its late answer.
TEST_F(LVMActionProgressRoadTest, ADeviceOnItsLockScreenShowsWaitingForUnlockUntilItAnswers) {
  startClass(2, 0, {{"Mia", "Stone"}, {"Zoe", "Adams"}});
  if (HasFatalFailure()) return;
  // Zoe's tablet sleeps behind its passcode and answers 5 s late.
  students[1].device->state().setScreenOn(false);
  students[1].device->setAnswerDelay(5.0);
  // The sheet can only show the waiting row at once if the member already reports the locked
  // screen, so this must be true before the sheet is made.
  ASSERT_TRUE(waitWhileNotifying([&] { return memberOfDevice(1)->lockState() == 2; }));
  ASSERT_TRUE(memberOfDevice(1)->isPasscodeEnabled());
  // The reference for the one-second step below, taken before the sheet is made.
  const double start = clock.clock().now();

  auto hide = std::make_shared<LVMConcreteHideAppsActionViewModel>(controller->course(), controller->classMembers(),
                                                                   controller);
  auto sheet = perform(*hide);
  // Checked with no wait in between: the row is there as soon as the sheet is made, taken from
  // what the member reports and not from an answer of the device.
  EXPECT_EQ(rowNames(*sheet), std::vector<std::string>{"Zoe Adams"});
  ASSERT_EQ(sheet->sortedProgressDetails().size(), 1u);
  EXPECT_EQ(sheet->sortedProgressDetails()[0]->statusText(), "Waiting for unlock…");
  EXPECT_EQ(sheet->sortedProgressDetails()[0]->state(), LVMActionProgressDetailState::InProgress);
  EXPECT_EQ(sheet->state(), LVMActionProgressState::Started);
  // Lets the requests go out before time moves on. The sheet is still in Started up to here.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  // Advances to exactly one second after `start`, whatever the clock did meanwhile: had it already
  // moved 0.2 s, this would add 0.8 s.
  clock.advance(1.0 - (clock.clock().now() - start));
  // One second in, with an answer still missing, the state goes from Started to InProgress while
  // the row stays.
  ASSERT_TRUE(waitFor([&] { return sheet->state() == LVMActionProgressState::InProgress; }));
  EXPECT_EQ(rowNames(*sheet), std::vector<std::string>{"Zoe Adams"});

  // Once the device answers, its row goes and the sheet ends well.
  clock.advance(4.5);
  // The two advances put the clock at least 5.5 s past `start`, beyond Zoe's answer delay of 5 s,
  // so her answer is due.
  ASSERT_TRUE(waitForEnd(*sheet));
  EXPECT_TRUE(sheet->sortedProgressDetails().empty());
  EXPECT_EQ(sheet->state(), LVMActionProgressState::Succeeded);
}

// Times in this test, counted from the prompt: it ends at 1.0 s, its row goes at 1.5 s and the
// device answers at 3.0 s. The row therefore leaves well before the sheet ends.
TEST_F(LVMActionProgressRoadTest, APermissionPromptShowsItsRowUntilHalfASecondAfterItEnds) {
  startClass(2, 0, {{"Mia", "Stone"}, {"Zoe", "Adams"}}, [](std::size_t index, DevicePlan& plan) {
    // Only Mia's tablet prompts, so the single row expected below must be hers.
    if (index != 0) return;
    plan.configuration.faults.promptedRequestClasses = {"LSKLockRequest"};
    plan.configuration.faults.promptDuration = 1.0;
  });
  if (HasFatalFailure()) return;
  // Mia's tablet answers 2 s after she said yes.
  students[0].device->setAnswerDelay(2.0);
  auto lock = std::make_shared<LVMConcreteLockActionViewModel>(controller->course(), controller->classMembers(),
                                                               std::string("Ms. Ada Quill"), controller);
  auto sheet = perform(*lock);
  // Unlike the waiting-for-unlock row, this one cannot be there from the start: it depends on the
  // device reporting its prompt, hence the wait.
  ASSERT_TRUE(waitFor([&] { return !sheet->sortedProgressDetails().empty(); }));
  EXPECT_EQ(rowNames(*sheet), std::vector<std::string>{"Mia Stone"});
  EXPECT_EQ(sheet->sortedProgressDetails()[0]->statusText(), "Requesting permission…");
  EXPECT_EQ(sheet->state(), LVMActionProgressState::InProgress);

  clock.advance(1.0);  // the prompt ends
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  // Permission is given but the tablet's 2 s answer delay is still running, so the lock has not
  // taken effect.
  EXPECT_NE(students[0].device->state().device().lockState(), 3);
  clock.advance(0.4);
  PFRunMainLoopUntilIdle();
  EXPECT_EQ(rowNames(*sheet), std::vector<std::string>{"Mia Stone"}) << "still shown 0.4 s after the prompt";
  // Together with the 0.4 s above this makes the half second after the prompt. Checking on both
  // sides of it pins the row's extra time from below and from above.
  clock.advance(0.1);
  ASSERT_TRUE(waitFor([&] { return sheet->sortedProgressDetails().empty(); }));
  // An empty list of rows is not the end: the batch is still waiting for Mia's answer.
  EXPECT_FALSE(sheet->isFinishButtonEnabled());

  // The advances add up to 1.0 + 0.4 + 0.1 + 1.5 = 3.0 s, which is the 1 s prompt followed by the
  // 2 s answer delay.
  clock.advance(1.5);
  ASSERT_TRUE(waitForEnd(*sheet));
  EXPECT_EQ(sheet->state(), LVMActionProgressState::Succeeded);
  EXPECT_EQ(students[0].device->state().device().lockState(), 3);
}

// Uses a mixed class, so that the other tablet and the desktop succeed and the sheet ends partly
// failed.
TEST_F(LVMActionProgressRoadTest, HidingAppsOnADeviceThatCannotFailsForItAloneWithoutRetry) {
  // Zoe's tablet runs a system too old to hide apps.
  startClass(2, 1, {{"Mia", "Stone"}, {"Zoe", "Adams"}, {"Leo", "Brook"}}, [](std::size_t index, DevicePlan& plan) {
    // Below the 13 that the row's text asks for; the other two devices keep their profiles' own
    // versions.
    if (index == 1) plan.configuration.profile.systemVersion = "12.4";
  });
  if (HasFatalFailure()) return;
  auto hide = std::make_shared<LVMConcreteHideAppsActionViewModel>(controller->course(), controller->classMembers(),
                                                                   controller);
  // Hiding apps does not allow a retry, and the sheet takes that over from the action. Contrast
  // the lock, whose sheet enables Retry after a failure.
  EXPECT_FALSE(hide->canRetry());
  auto sheet = perform(*hide);
  EXPECT_FALSE(sheet->canRetry());
  ASSERT_TRUE(waitForEnd(*sheet));
  EXPECT_EQ(sheet->state(), LVMActionProgressState::PartlyFailed);
  ASSERT_EQ(rowNames(*sheet), std::vector<std::string>{"Zoe Adams"});
  // The row gives the reason for this device, including the version it would need, and not just
  // that the request failed.
  EXPECT_EQ(sheet->sortedProgressDetails()[0]->statusText(), "Requires Tabrix 13 or later to hide apps");
}

// Lists the names in the data source's own order, so comparing the result checks the sorting and
// the search filter together.
std::vector<std::string> rowTitles(const LVMOpenAppDataSource& source, std::size_t section) {
  std::vector<std::string> titles;
  for (std::size_t index = 0; index < source.numberOfItemsForSection(section); ++index)
    titles.push_back(source.applicationAtIndexForSection(index, section)->name());
  return titles;
}

TEST_F(LVMActionProgressRoadTest, OpeningAnAppOffersTheDevicesAppsKeepsTheChoiceThroughSearchesAndLocksIntoIt) {
  startClass(2, 0, {{"Mia", "Stone"}, {"Zoe", "Adams"}});
  if (HasFatalFailure()) return;
  // The teacher's recent apps live in the user defaults, which outlast a
  // test: an app an earlier run opened would head the picker as recent.
  LVMRecentApplicationStorage().setDescriptors({});
  auto open = LVMConcreteOpenAppActionViewModel::make(controller->course(), controller->classMembers(), nullptr,
                                                      whiteboard()->daemonProxy());
  // Nothing cached yet: an empty picker, nothing to perform.
  EXPECT_FALSE(open->isFinishButtonEnabled());
  // The lock switch is offered even while the picker is empty, as it depends on the devices and
  // not on the apps listed.
  EXPECT_TRUE(open->shouldShowLockInApp());
  // The records come in as the devices answer; the choice stays on the first row.
  ASSERT_TRUE(waitFor([&] { return open->applicationsDataSource()->numberOfItemsForSection(0) == 5; }));
  EXPECT_EQ(rowTitles(*open->applicationsDataSource(), 0),
            (std::vector<std::string>{"Brovia", "Maths Lab", "Notes", "Reader", "Slides"}));
  // The first row when the first apps came in; that app keeps the choice as
  // the others arrive, wherever it then sorts.
  EXPECT_TRUE(open->selectedIndexPath().has_value()) << "a row is chosen when the apps arrive";
  // With a row chosen automatically, the action can be performed without a tap by the teacher.
  EXPECT_TRUE(open->isFinishButtonEnabled());

  // The chosen app stays chosen at its new place; a search without it
  // chooses nothing, and clearing the search chooses the first row again.
  open->setSelectedIndexPath(PFIndexPath({0, 3}));
  // The chosen row 3 is Reader. The search leaves Brovia and Reader, so the same app is now at row
  // 1; keeping the old index would point past the end of the list.
  open->setSearchTerm("r");
  EXPECT_EQ(rowTitles(*open->applicationsDataSource(), 0), (std::vector<std::string>{"Brovia", "Reader"}));
  EXPECT_EQ(open->selectedApplication()->name(), "Reader");
  EXPECT_EQ(open->selectedIndexPath(), PFIndexPath({0, 1}));
  open->setSearchTerm("zzz");
  EXPECT_EQ(open->selectedIndexPath(), std::nullopt);
  EXPECT_FALSE(open->isFinishButtonEnabled());
  // Without a chosen app there is no request to build, so the result is null. A caller should look
  // at isFinishButtonEnabled() or test for null before sending.
  EXPECT_EQ(open->request(), nullptr);
  open->setSearchTerm("");
  // The first row is chosen and not Reader again: the empty search result dropped the earlier
  // choice, and it is not remembered.
  EXPECT_EQ(open->selectedApplication()->name(), "Brovia");
  EXPECT_TRUE(open->isFinishButtonEnabled());

  // Row 1 of the full list is Maths Lab, whose bundle identifier is the org.example.maths checked
  // below.
  open->setSelectedIndexPath(PFIndexPath({0, 1}));
  auto plain = std::dynamic_pointer_cast<LSKOpenAppRequest>(open->request());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->bundleIdentifier(), "org.example.maths");
  // The switch changes the type of the request: an open-app request without it, a start-app-lock
  // request with it, both for the same app.
  open->setLockInApp(true);
  auto request = open->request();
  auto lock = std::dynamic_pointer_cast<LSKStartAppLockRequest>(request);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->bundleIdentifier(), "org.example.maths");

  // Sent to every member as the class-session screen sends a request.
  request->setHandlesNotifications(true);
  // One request object serves every member here, in contrast to the navigate action below, whose
  // requests differ by device.
  auto sheet = LVMConcreteActionProgressViewModel::make(
      open->title(), controller->operationToPerformRequestOnClassMembers(request, open->classMembers()),
      open->canRetry(), controller, open->classMembers(), controller->course());
  ASSERT_TRUE(waitForEnd(*sheet));
  EXPECT_EQ(sheet->state(), LVMActionProgressState::Succeeded) << sheet->statusText();
  // Looks at the devices themselves: on each the app must be in front and locked, which the
  // sheet's success alone does not show.
  for (const auto& student : students) {
    EXPECT_EQ(student.device->state().device().primaryOpenApplication(), "org.example.maths");
    EXPECT_TRUE(student.device->state().device().isAppLocked());
  }
}

// Runs four sheets one after another on the same two tablets, changing their refusals and delays
// in between, so the order of the blocks matters.
TEST_F(LVMActionProgressRoadTest, OutcomesOfNoMembersOfEveryoneFailingOfACancelAndOfASingleTarget) {
  startClass(2, 0, {{"Mia", "Stone"}, {"Zoe", "Adams"}});
  if (HasFatalFailure()) return;
  // A batch of no operations succeeds.
  LVMConcreteLockActionViewModel nobody(controller->course(), {}, std::string("Ms. Quill"), controller);
  auto empty = perform(nobody);
  ASSERT_TRUE(waitForEnd(*empty));
  // An empty batch counts as success: no request failed, so there is also nothing to retry.
  EXPECT_EQ(empty->state(), LVMActionProgressState::Succeeded);
  EXPECT_FALSE(empty->isRetryButtonEnabled());

  // Every device refuses: failed for all, both rows.
  for (auto& student : students) student.device->setRefusedRequestClasses({"LSKLockRequest"});
  LVMConcreteLockActionViewModel lock(controller->course(), controller->classMembers(), std::string("Ms. Quill"), controller);
  auto failed = perform(lock);
  ASSERT_TRUE(waitForEnd(*failed));
  // Failed and not PartlyFailed, since neither device accepted, and both students have a row.
  EXPECT_EQ(failed->state(), LVMActionProgressState::Failed);
  EXPECT_EQ(rowNames(*failed), (std::vector<std::string>{"Mia Stone", "Zoe Adams"}));

  // A single-target sheet clears its rows when the operation ends.
  auto single = perform(lock);
  // Set after the sheet is made but before the main loop runs, so it is in force when the
  // operation's end is handled.
  single->setSingleTargetAction(true);
  ASSERT_TRUE(waitForEnd(*single));
  EXPECT_EQ(single->state(), LVMActionProgressState::Failed);
  // The run failed just like the one before, where two rows remained. The single-target setting
  // alone makes the difference.
  EXPECT_TRUE(single->sortedProgressDetails().empty());

  // Cancelled: the old operation's end changes nothing.
  for (auto& student : students) {
    // Refusals are lifted so that the requests would succeed if left alone, and the 3 s delay
    // keeps them unanswered when the cancel comes.
    student.device->setRefusedRequestClasses({});
    student.device->setAnswerDelay(3.0);
  }
  auto cancelled = perform(lock);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  // cancel() drops the sheet's reference, so the test needs its own to watch the operation finish.
  auto operation = cancelled->operation();
  cancelled->cancel();
  EXPECT_EQ(cancelled->operation(), nullptr);
  ASSERT_TRUE(waitFor([&] { return operation->isFinished(); }));
  // Moves past the 3 s answer delay, so that late answers have their chance to disturb the sheet
  // before it is checked.
  clock.advance(3.0);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  // The sheet stays as it was at the moment of the cancel: still Started, Finish still off, no
  // rows. Whoever cancels must close the sheet and not wait for an end.
  EXPECT_EQ(cancelled->state(), LVMActionProgressState::Started);
  EXPECT_FALSE(cancelled->isFinishButtonEnabled());
  EXPECT_TRUE(cancelled->sortedProgressDetails().empty());
}

// The request each member of a navigate operation is sent, in member order.
std::vector<std::shared_ptr<KXTTaskRequest>> sentRequests(const std::shared_ptr<KXTOperation>& operation) {
  std::vector<std::shared_ptr<KXTTaskRequest>> requests;
  // For null, or an operation that is not a batch, the cast gives null and the result is an empty
  // list, so the caller's size check fails instead of the loop running on nothing.
  auto batch = std::dynamic_pointer_cast<KXTBatchRemoteTaskOperation>(operation);
  if (!batch) return requests;
  for (const auto& sub : batch->remoteTaskOperations())
    requests.push_back(std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(sub->request())->remoteRequest());
  return requests;
}

// Goes through a path that leads nowhere, an item that cannot be opened, a page, and an item that
// needs its activity first, all on one action view model.
TEST_F(LVMActionProgressRoadTest, NavigatingLocksOnlyDevicesThatCanAndWaitsForTheActivityOfAProgressContext) {
  // Leo's tablet runs a system too old to be locked into an app.
  startClass(2, 0, {{"Mia", "Stone"}, {"Leo", "Brook"}}, [](std::size_t index, DevicePlan& plan) {
    if (index == 1) plan.configuration.profile.systemVersion = "11.0";
  });
  if (HasFatalFailure()) return;
  // The provider is made without items, so the path chosen below cannot exist and the selection
  // stays null.
  auto provider = LVMConcreteNavigationItemViewModelProvider::make({});
  auto navigate = LVMConcreteNavigateActionViewModel::make(controller->course(), controller->classMembers(), provider,
                                                           controller);
  EXPECT_EQ(navigate->lockInAppTitle(), "Lock in app after opening");
  EXPECT_TRUE(navigate->shouldShowLockInApp());
  navigate->selectItemAtPath(PFIndexPath({7}));
  EXPECT_EQ(navigate->selectedItem(), nullptr);
  EXPECT_FALSE(navigate->isFinishButtonEnabled());

  // Neither a page nor a context: nothing to perform.
  LVMConcreteNavigationItemViewModel::Fields folder;
  folder.title = "Folder";
  navigate->setSelectedItem(LVMConcreteNavigationItemViewModel::make(folder));
  EXPECT_FALSE(navigate->isFinishButtonEnabled());

  LVMConcreteNavigationItemViewModel::Fields page;
  page.title = "Cells";
  page.url = PFURL::URLWithString("https://school.example/cells");
  page.sourceBundleIdentifier = "com.vorel.mobilebrovia";
  navigate->setSelectedItem(LVMConcreteNavigationItemViewModel::make(page));
  EXPECT_TRUE(navigate->isFinishButtonEnabled());
  navigate->setLockInApp(true);
  // Held in a variable because the same operation is first examined and then run by the sheet.
  auto operation = navigate->operation();
  auto requests = sentRequests(operation);
  ASSERT_EQ(requests.size(), 2u);
  for (std::size_t index = 0; index < 2; ++index) {
    auto open = std::dynamic_pointer_cast<LSKOpenURLRequest>(requests[index]);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->URL()->absoluteString(), "https://school.example/cells");
    EXPECT_EQ(open->URLDisplayName(), "Cells");
    EXPECT_EQ(open->handlingBundleIdentifiers(), std::vector<std::string>{"com.vorel.mobilebrovia"});
    // Only Mia's tablet can be locked into an app.
    const bool capable = navigate->classMembers()[index]->deviceIdentifier() == students[0].device->identifier();
    // The flag is decided for each member: Leo's request opens the same page in the same app but
    // without the lock, so his older tablet does not make the action fail.
    EXPECT_EQ(open->lockInApp(), capable) << index;
  }
  auto sheet = LVMConcreteActionProgressViewModel::make(navigate->title(), operation, navigate->canRetry(), controller,
                                                        navigate->classMembers(), controller->course());
  ASSERT_TRUE(waitForEnd(*sheet));
  EXPECT_EQ(sheet->state(), LVMActionProgressState::Succeeded) << sheet->statusText();

  // A progress context: the request is built only once its activity is there.
  LVMConcreteNavigationItemViewModel::Fields context;
  context.title = "Chapter 2";
  context.sourceBundleIdentifier = "org.example.maths";
  navigate->setSelectedItem(std::make_shared<LVMConcreteGradekitNavigationItemViewModel>(
      context, std::vector<std::string>{"course", "chapter-2"}));
  // Selecting the item is not enough: until its activity has been fetched the button is off and
  // operation() is null, so a caller must be ready for null.
  EXPECT_FALSE(navigate->isFinishButtonEnabled());
  EXPECT_EQ(navigate->operation(), nullptr);
  ASSERT_TRUE(waitFor([&] { return navigate->isFinishButtonEnabled(); }));
  auto contextRequests = sentRequests(navigate->operation());
  ASSERT_EQ(contextRequests.size(), 2u);
  auto openApp = std::dynamic_pointer_cast<LSKOpenAppRequest>(contextRequests[0]);
  ASSERT_NE(openApp, nullptr);
  EXPECT_EQ(openApp->bundleIdentifier(), "org.example.maths");
  // For an item of this kind the activity type equals the bundle identifier of the app that owns
  // it.
  EXPECT_EQ(openApp->activityType(), "org.example.maths");
  ASSERT_TRUE(openApp->activityData().has_value());
  EXPECT_FALSE(openApp->activityData()->empty());
}


// Names device groups in the course. They come from the school's
// configuration, which the controller takes as a whole, so the test puts
// them in the daemon's class catalog itself.
void setDeviceGroups(MXKCourseCatalogController& catalog, const FWFControlGroupIdentifier& course,
                     const std::vector<std::tuple<std::string, std::string, std::vector<std::string>>>& groups) {
  std::vector<std::string> identifiers;
  for (const auto& [identifier, name, devices] : groups) {
    auto group = std::make_shared<MXKDeviceGroup>();
    group->setIdentifier(identifier);
    group->setName(name);
    group->setDeviceIdentifiers(devices);
    // Each group is stored before the course record names it, so the course does not refer to an
    // identifier the catalog lacks.
    catalog.targetClassCatalog()->upsertDeviceGroup(group);
    identifiers.push_back(identifier);
  }
  // Works on a copy and puts it back with upsertCourse(), so the change goes through the catalog.
  // The list of identifiers is replaced, not extended: a group left out of `groups` leaves the
  // course, though its own record stays in the catalog.
  auto record = catalog.courseWithIdentifier(course)->copy();
  record->setDeviceGroupIdentifiers(identifiers);
  catalog.upsertCourse(record);
}

// One line for each row, in the order shown, for example "Cart B (1) / 0 available / not
// selectable". The number in the title counts the group's tablets, the one in the subtitle those
// free to hand out.
std::vector<std::string> rowTexts(const LVMConcreteAssignDevicesActionViewModel& action) {
  std::vector<std::string> texts;
  for (const auto& row : action.deviceGroups())
    texts.push_back(row->title() + " / " + row->subtitle() + (row->isSelectable() ? "" : " / not selectable"));
  return texts;
}

// The assign sheet bound as its list binds to it: the rows answer by key
// as rows, not their number, follow a group the school adds, and the
// perform button follows the teacher's choice once.
TEST_F(LVMActionProgressRoadTest, TheAssignSheetsRowsAnswerByKeyAndFollowTheGroupsAndTheChoice) {
  startClass(2, 0, {{"Mia", "Stone"}, {"Zoe", "Adams"}, {"Ann", "Ward"}});
  if (HasFatalFailure()) return;
  // Frees one of the two tablets while Zoe stays on hers, which gives the "1 available" expected
  // below.
  logOut(0);
  if (HasFatalFailure()) return;
  const auto tablet = [&](std::size_t index) { return students[index].device->identifier(); };
  auto catalog = daemon->courseCatalogController();
  setDeviceGroups(*catalog, *courseIdentifier, {{"cart-a", "Cart A", {tablet(0), tablet(1)}}});
  auto appProxy = whiteboard()->daemonProxy();
  // The action gets its groups over this connection, so it has to be up before the sheet is made.
  ASSERT_TRUE(waitFor([&] { return appProxy->currentStateName() == "Connected"; }));
  auto action = LVMConcreteAssignDevicesActionViewModel::make(controller->course(), {memberNamed("Ann")}, appProxy);
  ASSERT_TRUE(waitWhileNotifying([&] { return rowTexts(*action) == std::vector<std::string>{"Cart A (2) / 1 available"}; }))
      << testing::PrintToString(rowTexts(*action));
  // Drains what is still queued, so that announcements from the set-up are not counted in the
  // first step.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteAssignDevicesActionViewModel",
      [&]() -> PFObservable& { return *action; },
      LVMConcreteAssignDevicesActionViewModel::observableKeys(),
      {
          {"deviceGroups", [&] { return lvm_observableValue(action->deviceGroups()); }},
          {"finishButtonEnabled", [&] { return PFValue(action->isFinishButtonEnabled()); }},
      },
      {
          {"the school adds a group before it", {},
           [&] {
             setDeviceGroups(*catalog, *courseIdentifier,
                             {{"cart-0", "Cart 0", {tablet(1)}}, {"cart-a", "Cart A", {tablet(0), tablet(1)}}});
             // The number of announcements on the way is left open, because groups and their
             // tablets may arrive separately; the step waits for the final two rows.
             ASSERT_TRUE(waitWhileNotifying([&] { return action->deviceGroups().size() == 2; }));
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           {}, {}, {"deviceGroups"}},
          {"the teacher picks Cart A", {}, [&] { action->deviceGroups()[1]->setSelected(true); }, {"finishButtonEnabled"}},
      },
  });
  // Cart 0 was listed first, so Cart A is now row 1.
  EXPECT_EQ(action->selectedDeviceGroupIndex(), 1);

  // Cart A's row bound as its cell binds to it: it stays on the sheet while
  // a tablet comes free, the school renames the cart and the teacher picks
  // the other cart, and tells each.
  const auto cartA = action->deviceGroups()[1];
  // Its only tablet is still used by Zoe, so this row cannot be chosen yet. The first step below
  // frees the tablet, and the last one depends on that.
  const auto cart0 = action->deviceGroups()[0];
  const auto rowFigures = lvmCheckObservableKeys({
      "LVMConcreteDeviceGroupViewModel",
      [&]() -> PFObservable& { return *cartA; },
      LVMConcreteDeviceGroupViewModel::observableKeys(),
      {
          {"title", [&] { return PFValue(cartA->title()); }},
          {"subtitle", [&] { return PFValue(cartA->subtitle()); }},
          {"selectable", [&] { return PFValue(cartA->isSelectable()); }},
          {"selected", [&] { return PFValue(cartA->isSelected()); }},
      },
      {
          {"Zoe logs out of her tablet",
           {},
           [&] {
             // With Zoe gone both tablets of Cart A are free. Only the subtitle changes: the title
             // counts tablets, free or not, and the row was selectable before.
             logOut(1);
             ASSERT_TRUE(waitWhileNotifying([&] { return cartA->subtitle() == "2 available"; })) << cartA->subtitle();
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           {"subtitle"}},
          {"the school renames the cart",
           {},
           [&] {
             // Same identifier with a new name, so the row object stays and only its title
             // changes. A new identifier would count as another group.
             setDeviceGroups(*catalog, *courseIdentifier,
                             {{"cart-0", "Cart 0", {tablet(1)}}, {"cart-a", "Cart B", {tablet(0), tablet(1)}}});
             ASSERT_TRUE(waitWhileNotifying([&] { return cartA->title() == "Cart B (2)"; })) << cartA->title();
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           {"title"}},
          {"the teacher picks the other cart", {}, [&] { cart0->setSelected(true); }, {"selected"}},
      },
  });
  // One group can be chosen at a time: picking Cart 0 cleared Cart A's flag, which is the
  // announcement the last step expects.
  EXPECT_EQ(action->selectedDeviceGroupIndex(), 0);
  RecordProperty("observableKeys", static_cast<int>(figures.keys + rowFigures.keys));
}

// Covers the life of a choice: made, moved with its group, used up by the assignment, and lost
// when the group goes. It also follows the browse that keeps the rows up to date.
TEST_F(LVMActionProgressRoadTest, AssigningAGroupsFreeTabletsKeepsTheChoiceByGroupAndHandsTheBrowseOn) {
  // Three shared tablets; Mia and Zoe log out of theirs. Ann and Bea have no device.
  startClass(3, 0, {{"Mia", "Stone"}, {"Zoe", "Adams"}, {"Leo", "Brook"}, {"Ann", "Ward"}, {"Bea", "Hart"}});
  if (HasFatalFailure()) return;
  logOut(0);
  logOut(1);
  if (HasFatalFailure()) return;
  const auto tablet = [&](std::size_t index) { return students[index].device->identifier(); };
  auto catalog = daemon->courseCatalogController();
  // The tablet at index 2 is in both groups and in use by Leo, so Cart A has 2 of 3 free and Cart
  // B 0 of 1.
  setDeviceGroups(*catalog, *courseIdentifier,
                  {{"cart-a", "Cart A", {tablet(0), tablet(1), tablet(2)}}, {"cart-b", "Cart B", {tablet(2)}}});

  // The app's own connection to the daemon, as the sheet is opened once the app is up.
  auto appProxy = whiteboard()->daemonProxy();
  ASSERT_TRUE(waitFor([&] { return appProxy->currentStateName() == "Connected"; }));
  auto action = LVMConcreteAssignDevicesActionViewModel::make(controller->course(),
                                                              {memberNamed("Ann"), memberNamed("Bea")}, appProxy);
  EXPECT_EQ(action->title(), "Assign Slatexes");
  EXPECT_EQ(action->finishButtonTitle(), "Assign");
  EXPECT_FALSE(action->canRetry());
  ASSERT_EQ(action->classMembers().size(), 2u) << "offline students stay in the action";
  EXPECT_FALSE(action->isFinishButtonEnabled());
  // Kept because the action gives its browse up when it is performed, and the end of the browse is
  // checked after that.
  auto browse = action->browseOperation();
  ASSERT_NE(browse, nullptr);
  // Cart B's one tablet is in use by Leo: nothing there to hand out.
  ASSERT_TRUE(waitWhileNotifying([&] {
    return rowTexts(*action) ==
           std::vector<std::string>{"Cart A (3) / 2 available", "Cart B (1) / 0 available / not selectable"};
  })) << testing::PrintToString(rowTexts(*action));
  EXPECT_FALSE(browse->isFinished()) << "the daemon browses while the sheet is open";

  auto cartA = action->deviceGroups()[0];
  // Choosing is done on the row, and the action's index and button follow from it.
  cartA->setSelected(true);
  EXPECT_EQ(action->selectedDeviceGroupIndex(), 0);
  EXPECT_TRUE(action->isFinishButtonEnabled());
  // A new group listed before it: the choice follows Cart A to its new place.
  setDeviceGroups(*catalog, *courseIdentifier,
                  {{"cart-0", "Cart 0", {tablet(2)}}, {"cart-a", "Cart A", {tablet(0), tablet(1), tablet(2)}}});
  // The number of groups is 2 before and after the change, as Cart B leaves when Cart 0 comes, so
  // the first row's identifier has to tell the new list from the old one.
  ASSERT_TRUE(waitWhileNotifying([&] { return action->deviceGroups().size() == 2 && action->deviceGroups()[0]->identifier() == "cart-0"; }));
  EXPECT_EQ(action->deviceGroups()[1], cartA) << "a group still listed keeps its row";
  // The choice belongs to the group and not to the position. Had the index stayed 0, Assign would
  // now hand out Cart 0.
  EXPECT_EQ(action->selectedDeviceGroupIndex(), 1);
  EXPECT_TRUE(action->isFinishButtonEnabled());

  // Assign: Ann and Bea get the two free tablets; the browse ends with the job.
  auto sheet = perform(*action);
  // Checked right after perform(): asking the action for its operation already hands the browse
  // on, so it is null from here.
  EXPECT_EQ(action->browseOperation(), nullptr);
  ASSERT_TRUE(waitForEnd(*sheet));
  EXPECT_EQ(sheet->state(), LVMActionProgressState::Succeeded) << sheet->statusText();
  EXPECT_TRUE(waitFor([&] { return browse->isFinished(); }));
  // Signing in takes the same transition time on the manual clock as signing out; only after it do
  // the tablets report their new users.
  clock.advance(LSKSimulatedDeviceState::kDefaultLoginTransitionDuration);
  PFRunLoop::main().runPending();
  // A set, because which of the two tablets goes to Ann and which to Bea is not fixed.
  std::set<std::string> users;
  for (std::size_t index = 0; index < 2; ++index) {
    const auto& user = students[index].device->state().currentUserBaseIdentifier();
    // Keeps the part before the first slash. Without a slash find() gives npos and the whole
    // identifier is kept.
    users.insert(user.substr(0, user.find('/')));
  }
  EXPECT_EQ(users, (std::set<std::string>{"ann", "bea"}));
  // Its tablets taken, Cart A can no longer be chosen: the choice goes.
  ASSERT_TRUE(waitWhileNotifying([&] { return !cartA->isSelectable(); })) << testing::PrintToString(rowTexts(*action));
  // A row that can no longer be selected loses its choice too, so the index goes to kNotFound and
  // the button turns off.
  EXPECT_FALSE(cartA->isSelected());
  EXPECT_EQ(action->selectedDeviceGroupIndex(), LVMConcreteAssignDevicesActionViewModel::kNotFound);
  EXPECT_FALSE(action->isFinishButtonEnabled());

  // A chosen group that goes away takes the choice with it; closing the
  // sheet without assigning ends its browse.
  logOut(0);
  if (HasFatalFailure()) return;
  // Tablet 0 has just been freed again, so Cart A, now at row 1, has something to hand out and can
  // be chosen.
  auto second = LVMConcreteAssignDevicesActionViewModel::make(controller->course(), {memberNamed("Ann")}, appProxy);
  ASSERT_TRUE(waitWhileNotifying([&] { return second->deviceGroups().size() == 2 && second->deviceGroups()[1]->isSelectable(); }));
  second->deviceGroups()[1]->setSelected(true);
  ASSERT_TRUE(second->isFinishButtonEnabled());
  // Leaves Cart 0 alone in the course. The chosen group is gone, and the choice must not slip to
  // the row that remains.
  setDeviceGroups(*catalog, *courseIdentifier, {{"cart-0", "Cart 0", {tablet(2)}}});
  ASSERT_TRUE(waitWhileNotifying([&] { return second->deviceGroups().size() == 1; }));
  EXPECT_EQ(second->selectedDeviceGroupIndex(), LVMConcreteAssignDevicesActionViewModel::kNotFound);
  EXPECT_FALSE(second->isFinishButtonEnabled());
  // Held so the browse can still be examined after the view model is destroyed on the next line.
  auto secondBrowse = second->browseOperation();
  second.reset();
  EXPECT_TRUE(waitFor([&] { return secondBrowse->isFinished(); }));
  // Destroying the view model cancels its browse, so a sheet closed without assigning does not
  // leave the daemon browsing.
  EXPECT_TRUE(secondBrowse->isCancelled());
}

// Adds a loopback HTTPS server in the place of the password service. Tests queue its replies,
// script the teacher's sign-in and then run the real reset operation against it.
class LVMResetPasswordRoadTest : public LVMActionProgressRoadTest {
 protected:
  void SetUp() override {
    LVMActionProgressRoadTest::SetUp();
    if (HasFatalFailure()) return;
    // The reset reads its address from the user defaults, so pointing this key at the local server
    // keeps the requests inside the test.
    MXK::P()->userDefaults()->setObjectForKey(PFValue(server.urlString("/reset")),
                                              LVMResetStudentManagedVorelIDPasswordOperation::kOverrideURLDefaultsKey);
  }
  void TearDown() override {
    // User defaults outlast a test, so the key is set back to an empty value before the base class
    // tears down; otherwise a later test would be sent to a server that is gone.
    MXK::P()->userDefaults()->setObjectForKey(PFValue(), LVMResetStudentManagedVorelIDPasswordOperation::kOverrideURLDefaultsKey);
    LVMActionProgressRoadTest::TearDown();
  }
  LVMAuthenticateAndResetManagedPasswordOperation::Services services() {
    // The transport is given the test server's own certificate file, without which the HTTPS
    // connection would be refused.
    return {std::make_shared<PFCurlHTTPSTransport>(PFCurlHTTPSTransport::Configuration{server.trustedCertificatesFile()}),
            LVMUserCredentialStore::makeReadingKeychain()};
  }
  // The teacher's sign-in for the reset; the service refuses the first
  // reset and gives "Xy7-pq" for the next.
  void signInThenRefuseOnce() {
    // One sign-in is scripted although the reset runs twice. It carries a token under the reset
    // service's identifier.
    app->vorelIDAuthentication()->scriptNext(LSAVorelIDAuthentication::signIn(
        "teacher@school", "dsid-1",
        {{LVMResetStudentManagedVorelIDPasswordOperation::lessonaryResetPasswordServiceIdentifier(), PFValue("tok-A")}}));
    // Replies are given in the order they are queued: 400 for the first reset, then 200 with the
    // temporary password for the retry.
    server.enqueue({400, {}, "{}"});
    server.enqueue({200, {}, "{\"temporary_password\":\"Xy7-pq\"}"});
  }
  // A fixture member, so it exists before SetUp() asks for its address and lives until after
  // TearDown().
  PFLoopbackHTTPSServer server;
};

TEST_F(LVMResetPasswordRoadTest, AResetThatFailsIsRetriedThenItsPasscodeGoesToTheStudentsTabletAtItsLoginWindow) {
  startClass(1, 0, {{"Mia", "Stone"}});
  if (HasFatalFailure()) return;
  auto mia = memberOfDevice(0);
  ASSERT_NE(mia, nullptr);
  LVMConcreteResetPasswordActionViewModel action(controller->course(), {mia}, nullptr, services());
  EXPECT_EQ(action.title(), "Reset Password");
  EXPECT_EQ(action.confirmationAlertViewModel()->title(), "Are you sure you want to reset the password for Mia?");
  EXPECT_EQ(action.finishButtonTitle(), "Reset");
  EXPECT_EQ(action.cancelButtonTitle(), "Cancel");
  // Asking twice gives the same operation, so reading it does not start a second reset. The retry
  // below, by contrast, must bring a new one.
  EXPECT_EQ(action.operation(), action.operation());

  // The teacher confirmed with the action's alert: the reset signs in and
  // runs without asking again. The service refuses once.
  signInThenRefuseOnce();
  // Opened before the sheet starts the reset, so the check at the end covers the log of the whole
  // exchange.
  PFLogCapture log;
  auto sheet = LVMConcreteResetPasswordActionProgressViewModel::make(action.title(), action.operation(), controller, mia,
                                                                     controller->course());
  // The Return key belongs to the finish button at first; it moves to the retry button once that
  // offers to send the passcode.
  EXPECT_EQ(sheet->finishButtonKeyEquivalent(), "\r");
  ASSERT_TRUE(waitForEnd(*sheet));
  EXPECT_EQ(sheet->state(), LVMActionProgressState::Failed);
  EXPECT_EQ(sheet->statusText(), "Password reset failed");
  EXPECT_EQ(sheet->retryButtonTitle(), "Retry");
  ASSERT_TRUE(sheet->isRetryButtonEnabled());
  sheet->retry();
  EXPECT_NE(sheet->operation(), action.operation()) << "a fresh reset";
  ASSERT_TRUE(waitForEnd(*sheet));
  ASSERT_EQ(sheet->state(), LVMActionProgressState::Succeeded) << sheet->statusText();
  EXPECT_EQ(server.requestCount(), 2u);
  // Kept because sending the passcode replaces the sheet's operation, and the reset's result must
  // be examined afterwards.
  auto reset = sheet->operation();

  // Mia is still logged in on her tablet: Send Passcode is offered, off.
  EXPECT_EQ(sheet->retryButtonTitle(), "Send Passcode");
  // After a successful reset this button depends on the student: Mia is still logged in, so there
  // is no login window to receive the passcode.
  EXPECT_FALSE(sheet->isRetryButtonEnabled());
  EXPECT_EQ(sheet->substatusText(), "");
  EXPECT_EQ(sheet->finishButtonKeyEquivalent(), "");
  EXPECT_EQ(sheet->retryButtonKeyEquivalent(), "\r");
  // Calls the action behind the disabled button, to show that retry() itself checks for readiness
  // and does not rely on the view.
  sheet->retry();
  EXPECT_FALSE(sheet->isLoggingIn()) << "nothing is sent while the student cannot sign in";

  // Her tablet goes back to its login window, waiting for her: the passcode can go.
  students[0].device->state().showLoginWindowForCurrentUser();
  // The button follows the member's login state, which changes only once the tablet's report has
  // come in.
  ASSERT_TRUE(waitWhileNotifying([&] { return sheet->isRetryButtonEnabled(); })) << mia->loginState();
  EXPECT_EQ(sheet->substatusText(), "Send passcode to Mia’s Slatex to continue the sign in process");
  // The same method now sends the passcode and does not repeat the reset; what retry() does
  // depends on how far the sheet has come.
  sheet->retry();
  EXPECT_TRUE(sheet->isLoggingIn());
  EXPECT_EQ(sheet->substatusText(), "");
  EXPECT_EQ(sheet->retryButtonTitle(), "Retry");
  auto batch = std::dynamic_pointer_cast<KXTBatchRemoteTaskOperation>(sheet->operation());
  ASSERT_NE(batch, nullptr);
  ASSERT_EQ(batch->remoteTaskOperations().size(), 1u);
  // Takes the inner request out of the pair wrapper. It is held on purpose, to see the password in
  // it before the send and its absence afterwards.
  auto prompt = std::dynamic_pointer_cast<LSKAssignUserRequest>(
      std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(batch->remoteTaskOperations()[0]->request())->remoteRequest());
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->userIdentifier(), mia->studentIdentifier());
  EXPECT_EQ(prompt->password(), "Xy7-pq");
  // A request's description may end up in a log, so it must leave the password out even while the
  // request still holds it.
  EXPECT_EQ(prompt->description().find("Xy7-pq"), std::string::npos) << prompt->description();
  ASSERT_TRUE(waitForEnd(*sheet));
  EXPECT_EQ(sheet->state(), LVMActionProgressState::Succeeded) << sheet->statusText();
  EXPECT_EQ(sheet->statusText(), "Prompted student");
  EXPECT_EQ(students[0].device->state().temporaryPassword(), "Xy7-pq") << "the tablet has the password";

  // Sent: the password is wiped from the request and from the reset's result.
  EXPECT_EQ(prompt->password(), std::nullopt);
  // The second place that held the password is the result of the reset. Its object stays, but the
  // text in it is emptied.
  auto result = std::dynamic_pointer_cast<LVMTemporaryPassword>(reset->resultObject());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->password(), "");
  EXPECT_FALSE(log.contains("Xy7-pq")) << "the password is never logged";
  // The sheet's own description is checked at the end, after the password has passed through it.
  EXPECT_EQ(sheet->description().find("Xy7-pq"), std::string::npos);
}

// The reset sheet's retry button bound as its view binds to it: the base's
// flag while the reset runs or fails, the student's readiness while Send
// Passcode is offered, the base's flag again once the passcode is sent.
TEST_F(LVMResetPasswordRoadTest, TheResetSheetsRetryButtonFollowsTheResetTheStudentAndTheSend) {
  startClass(1, 0, {{"Mia", "Stone"}});
  if (HasFatalFailure()) return;
  auto mia = memberOfDevice(0);
  ASSERT_NE(mia, nullptr);
  LVMConcreteResetPasswordActionViewModel action(controller->course(), {mia}, nullptr, services());
  // Has to come before the sheet is made, because that starts the reset, which uses the scripted
  // sign-in and the first queued reply.
  signInThenRefuseOnce();
  auto sheet = LVMConcreteResetPasswordActionProgressViewModel::make(action.title(), action.operation(), controller, mia,
                                                                     controller->course());
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteResetPasswordActionProgressViewModel",
      [&]() -> PFObservable& { return *sheet; },
      LVMConcreteResetPasswordActionProgressViewModel::observableKeys(),
      {{"retryButtonEnabled", [&] { return PFValue(sheet->isRetryButtonEnabled()); }}},
      {
          {"the service refuses the reset", {},
           [&] {
             ASSERT_TRUE(waitForEnd(*sheet));
             ASSERT_EQ(sheet->state(), LVMActionProgressState::Failed);
             // A failed reset turns the button on, which is the one announcement this step
             // expects.
             EXPECT_TRUE(sheet->isRetryButtonEnabled());
           },
           {"retryButtonEnabled"}},
          // Off while the fresh reset runs, then Send Passcode, off while
          // Mia is logged in.
          {"the teacher retries and the fresh reset succeeds", {"@classMember"},
           [&] {
             // The button goes off for the fresh reset and is still off at the end, as Mia is
             // logged in. How often it is announced on the way is left open; only the end value is
             // checked.
             sheet->retry();
             ASSERT_TRUE(waitForEnd(*sheet));
             ASSERT_EQ(sheet->state(), LVMActionProgressState::Succeeded) << sheet->statusText();
             EXPECT_EQ(sheet->retryButtonTitle(), "Send Passcode");
             EXPECT_FALSE(sheet->isRetryButtonEnabled());
           },
           {}, {}, {"retryButtonEnabled"}},
          {"Send Passcode while she cannot sign in", {}, [&] { sheet->retry(); }, {}},
          {"her tablet goes back to its login window", {"@classMember"},
           [&] {
             // From here the student's state decides: the tablet's report that it waits at the
             // login window turns the button on.
             students[0].device->state().showLoginWindowForCurrentUser();
             ASSERT_TRUE(waitWhileNotifying([&] { return sheet->isRetryButtonEnabled(); })) << mia->loginState();
           },
           {}, {}, {"retryButtonEnabled"}},
          {"the teacher sends the passcode", {"@sendPasscode"},
           [&] {
             // Sending hands the button back to the sheet's own flag, which is off while the send
             // runs. That makes the single change expected here.
             sheet->retry();
             ASSERT_TRUE(sheet->isLoggingIn());
             EXPECT_FALSE(sheet->isRetryButtonEnabled()) << "the send is under way";
           },
           {"retryButtonEnabled"}},
          {"the passcode reaches her tablet", {},
           [&] {
             // The button was already off during the send and a good end leaves it off, so this
             // step expects no announcement.
             ASSERT_TRUE(waitForEnd(*sheet));
             EXPECT_EQ(sheet->state(), LVMActionProgressState::Succeeded) << sheet->statusText();
             EXPECT_EQ(students[0].device->state().temporaryPassword(), "Xy7-pq");
           },
           {}},
      },
  });
  EXPECT_FALSE(sheet->isRetryButtonEnabled());
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

// The app's answer to a receiver's code prompt: the room TV's code.
class RoomTVCode : public LVMBeamcastOperationDelegate {
 public:
  // Answers at once from within the call, so the cast goes on without a person typing the code.
  // The count lets the test require exactly one prompt.
  void beamcastOperationNeedsPassword(const std::shared_ptr<LVMBeamcastOperation>&,
                                      LVMBeamcastPasswordHandler handler) override {
    ++prompts;
    handler(std::string("4321"), false);
  }
  int prompts = 0;
};

// Asks one class-session view model for three sheets, and tells them apart by type: the action
// passed in decides which kind comes back.
TEST_F(LVMResetPasswordRoadTest, TheClassWindowGivesACastAndAResetTheirOwnSheetsAndAnUnlockThePlainOne) {
  startClass(1, 0, {{"Mia", "Stone"}});
  if (HasFatalFailure()) return;
  auto mia = memberOfDevice(0);
  ASSERT_NE(mia, nullptr);
  // The factory's result is cast to the concrete class to reach
  // progressViewModelForActionViewModel().
  auto window = std::dynamic_pointer_cast<LVMConcreteClassSessionViewModel>(
      whiteboard()->classSessionViewModelFactory()->makeClassSessionViewModelFor(courseIdentifier));
  ASSERT_NE(window, nullptr);

  app->vorelIDAuthentication()->scriptNext(LSAVorelIDAuthentication::signIn(
      "teacher@school", "dsid-1", {{LVMResetStudentManagedVorelIDPasswordOperation::lessonaryResetPasswordServiceIdentifier(),
                                    PFValue("tok-A")}}));
  // A single good reply, so this reset succeeds at the first attempt.
  server.enqueue({200, {}, "{\"temporary_password\":\"Xy7-pq\"}"});
  LVMConcreteResetPasswordActionViewModel reset(controller->course(), {mia}, nullptr, services());
  // The cast gives null for a plain sheet, so the assertion below is what shows that the window
  // chose the reset's own type.
  auto resetSheet = std::dynamic_pointer_cast<LVMConcreteResetPasswordActionProgressViewModel>(
      window->progressViewModelForActionViewModel(reset));
  ASSERT_NE(resetSheet, nullptr) << "the reset has its own sheet";
  EXPECT_EQ(resetSheet->classMember(), mia);
  ASSERT_TRUE(waitForEnd(*resetSheet));
  EXPECT_EQ(resetSheet->state(), LVMActionProgressState::Succeeded) << resetSheet->statusText();
  EXPECT_EQ(resetSheet->retryButtonTitle(), "Send Passcode");

  auto code = std::make_shared<RoomTVCode>();
  auto cast = std::make_shared<LVMConcreteBeamcastActionViewModel>(
      mia, controller->course(), std::make_shared<LVMConcreteBeamcastRouteViewModel>(
                                     std::make_shared<MXKBeamcastRoute>("room-tv-screen", "Room TV", true)),
      controller);
  // Set before the sheet is made, because making it starts the cast and the receiver may ask for
  // its code from then on. `code` stays in a local variable, which keeps the delegate alive
  // meanwhile.
  cast->setDelegate(code);
  auto castSheet = std::dynamic_pointer_cast<LVMConcreteBeamcastActionProgressViewModel>(
      window->progressViewModelForActionViewModel(*cast));
  ASSERT_NE(castSheet, nullptr) << "the cast has its own sheet";
  // The window sets this for a cast, which has one target; sheets of this kind clear their rows at
  // the end.
  EXPECT_TRUE(castSheet->isSingleTargetAction());
  ASSERT_TRUE(waitForEnd(*castSheet));
  EXPECT_EQ(castSheet->state(), LVMActionProgressState::Succeeded) << castSheet->statusText();
  EXPECT_EQ(code->prompts, 1);
  // The member hears of the cast from its device, possibly after the sheet has ended, so this
  // waits and does not read once.
  EXPECT_TRUE(waitWhileNotifying([&] { return mia->isBeamcasting(); }));

  LVMConcreteUnlockActionViewModel unlock(controller->course(), {mia});
  auto plain = window->progressViewModelForActionViewModel(unlock);
  ASSERT_NE(plain, nullptr);
  // The plain sheet is the base type, so both casts to the special types must give null.
  EXPECT_EQ(std::dynamic_pointer_cast<LVMConcreteResetPasswordActionProgressViewModel>(plain), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<LVMConcreteBeamcastActionProgressViewModel>(plain), nullptr);
  EXPECT_FALSE(plain->isSingleTargetAction());
  ASSERT_TRUE(waitForEnd(*plain));
  EXPECT_EQ(plain->state(), LVMActionProgressState::Succeeded) << plain->statusText();
}

}  // namespace action_progress_road_test
