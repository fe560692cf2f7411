// Inviting students as the app does it, against this process's real daemon:
// the sheet broadcasts a fresh four-digit code, two simulated devices whose
// students type it appear as waiting, adding one commits it (it joins the
// class) while the other is left out, and screens that share the broadcast
// end it only with the last cancel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "LessonaryViewModelKit/members/grid/LVMConcreteClassMemberGridViewModel.h"
#include "LessonaryViewModelKit/members/member/LVMConcreteClassMemberViewModel.h"
#include "LessonaryViewModelKit/session/displays/LVMSecondaryContentViewModel.h"
#include "LessonaryViewModelKit/session/invite/LVMInviteStudentsActionViewModel.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionWhiteboard.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/apps_sharing/MXKFetchSharedLinksResultObject.h"
#include "MentorixKit/apps_sharing/MXKSharedLink.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/client/MXKInvitedClassMembersController.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "app/testing/LSAAppTest.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/foundation/PFPath.h"
#include "platform/lessonarykit/student/LSKSimulatedStudentUser.h"

namespace invite_students_test {

// Exercises the teacher's invite sheet against the daemon and simulated newcomers, from
// broadcasting a code to adding students or cancelling. A test begins with startClass, which runs
// a class and makes the sheet for its course. Where students are to join, the sheet starts
// broadcasting, the test waits until the hub's invitation session is active, and newcomers are
// then given the code read from the sheet. Outcomes are checked on the sheet and its grid as well
// as on the hub, the daemon's catalog and the class controller, which may follow later and are
// therefore waited for. The constant exists for its initializer, which configures the test daemon
// during static initialization.
[[maybe_unused]] const bool kInviteStudentsDaemonConfigured = mxk_configureTestDaemon();

// Holds the class controller, the provider and the sheet that the tests work on. They are null
// until startClass has run, and GoogleTest makes a new fixture for each test, so no broadcast or
// count of screens carries over.
class LVMInviteStudentsTest : public LSAAppTest {
 protected:
  void startClass() {
    // The blanks around the course name are deliberate: the class information test expects the
    // greeting to read "Welcome to Music". The student record is made without any names.
    ClassPlan plan{.folder = "invite-road", .courseName = "  Music\t", .devices = devicesOfProfiles(1)};
    plan.studentRecord = [](const std::string& identifier, std::size_t) { return std::make_shared<MXKStudent>(identifier); };
    controller = runClass(plan);
    if (HasFatalFailure()) return;
    // The controller may not have its course yet when the class has begun, and the provider below
    // is made from that course.
    ASSERT_TRUE(waitWhileNotifying([&] { return controller->course() != nullptr; }));
    provider = LVMConcreteInviteStudentsActionViewModelProvider::make(proxy, controller->course(), nullptr,
                                                                      MXK::P()->UI()->viewController());
    sheet = provider->viewModel();
  }
  // Brings a newcomer to this class's folder. Its name hides the base function of the same name,
  // so a test that also wants to alter the device's profile has to call LSAAppTest::newcomer by
  // its full name.
  std::shared_ptr<LSKSimulatedDevice> newcomer(std::size_t number, std::shared_ptr<LSKScriptedStudentUser> user) {
    return LSAAppTest::newcomer("invite-road", number, std::move(user));
  }
  // Whether the class lists the newcomer.
  bool enrolled(std::size_t newcomer) const {
    // Asks the daemon's catalog afresh on each call, so it can be polled. The index counts
    // newcomers in the order they were made, and a missing course or a course without a student
    // list reads as not enrolled.
    auto course = daemon->courseCatalogController()->courseWithIdentifier(*courseIdentifier);
    if (!course) return false;
    const auto& identifiers = course->studentIdentifiers();
    return identifiers && std::find(identifiers->begin(), identifiers->end(), newcomers[newcomer].studentIdentifier) !=
                              identifiers->end();
  }
  std::shared_ptr<MXKClassSessionController> controller;
  std::shared_ptr<LVMConcreteInviteStudentsActionViewModelProvider> provider;
  std::shared_ptr<LVMConcreteInviteStudentsActionViewModel> sheet;
};

// Follows the sheet through its main path: idle, broadcasting, two students waiting, one picked,
// adding, done. The second student is there to show that being on the waiting list does not enrol
// anyone.
TEST_F(LVMInviteStudentsTest, TwoStudentsTypeTheFreshCodeAndTheOneAddedJoinsTheClass) {
  startClass();
  if (HasFatalFailure()) return;
  // This is what the sheet holds before any broadcast. Starting one sets a new code, so newcomers
  // must be given the code read after startBroadcasting.
  EXPECT_EQ(sheet->pin(), "7146");
  EXPECT_FALSE(sheet->isRunning());
  EXPECT_FALSE(sheet->isFinishButtonEnabled());
  EXPECT_FALSE(sheet->shouldHideEmptyStateLabel());
  EXPECT_EQ(sheet->noStudentsText(), "Waiting for Students…");

  sheet->startBroadcasting();
  EXPECT_TRUE(sheet->isRunning());
  // The code is text and not a number, so one with a leading zero, such as "0427", keeps its four
  // digits. The cast in the loop is needed because std::isdigit is undefined for negative char
  // values.
  ASSERT_EQ(sheet->pin().size(), 4u);
  for (char digit : sheet->pin()) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(digit))) << sheet->pin();
  EXPECT_EQ(sheet->localizedPIN(), sheet->pin()) << "English digits";
  // The sheet counts as running at once, while the hub opens its session later. Devices are
  // brought in after that, when there is an invitation to answer.
  ASSERT_TRUE(waitWhileNotifying([&] { return hub()->invitationSessionIsActive(); }));

  auto first = newcomer(7, std::make_shared<LSKScriptedStudentUser>(sheet->pin()));
  auto second = newcomer(8, std::make_shared<LSKScriptedStudentUser>(sheet->pin()));
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(waitWhileNotifying([&] { return sheet->classMemberViewModels().size() == 2; }))
;
  EXPECT_TRUE(sheet->shouldHideEmptyStateLabel());
  EXPECT_TRUE(sheet->isRunning());

  // The teacher keeps the first only.
  auto grid = sheet->classMemberGridViewModel();
  // Arriving students are selected as they come, so the selection is emptied before one is picked.
  // Two students still wait here, yet the title says 0, because it counts the selected ones.
  grid->clearSelection();
  EXPECT_EQ(sheet->title(), "Invite 0 Students");
  EXPECT_FALSE(sheet->hasStateToLose());
  // Matched by student and not by position, since the two may have arrived in either order.
  for (const auto& cell : grid->classMemberCells())
    if (cell->backingClassMember()->studentIdentifier() == newcomers[0].studentIdentifier) cell->toggleSelection();
  ASSERT_EQ(grid->selectedClassMembers().size(), 1u);
  EXPECT_EQ(sheet->title(), "Invite 1 Student");
  EXPECT_TRUE(sheet->isFinishButtonEnabled());

  // The add finishes in later turns of the run loop, so the checks right after the call see the
  // state in between: the button is off, the grid is frozen, and closing the sheet would lose
  // something.
  sheet->addSelectedClassMembers();
  EXPECT_TRUE(sheet->isAddingStudents());
  EXPECT_FALSE(sheet->isFinishButtonEnabled());
  EXPECT_TRUE(sheet->hasStateToLose());
  EXPECT_TRUE(grid->isFrozen());
  // The sheet stops running when the add is over, and the error can be judged only then. The
  // waiting list is awaited separately and must lose both students, the one left out as well.
  ASSERT_TRUE(waitWhileNotifying([&] { return !sheet->isRunning(); }));
  EXPECT_EQ(sheet->actionError(), nullptr) << PFVerboseDescription(sheet->actionError());
  EXPECT_FALSE(sheet->isAddingStudents());
  EXPECT_FALSE(grid->isFrozen());
  EXPECT_TRUE(waitWhileNotifying([&] { return sheet->classMemberViewModels().empty(); }));
  // The daemon tells the added student's device, and closes the invitation.
  EXPECT_TRUE(waitWhileNotifying([&] { return enrolled(0) && !hub()->invitationSessionIsActive(); }));
  // Means something only after the wait above: by then the daemon has enrolled the first student
  // and closed the invitation, so the second had the same chance to be enrolled.
  EXPECT_FALSE(enrolled(1));
  // The added student's device comes back as one of the class.
  EXPECT_TRUE(waitWhileNotifying([&] {
    // Being listed is not enough, as a member can be listed while offline. The student must be in
    // the class with a connected device.
    for (const auto& member : controller->classMembers())
      if (member->studentIdentifier() == newcomers[0].studentIdentifier && member->isOnline()) return true;
    return false;
  }));
}

// The sheet's grid bound to its waiting students, as the grid binds to
// them: the list itself, each student who types the code joining it.
TEST_F(LVMInviteStudentsTest, TheWaitingStudentsAnswerByKeyWithTheListAndFollowEachArrival) {
  startClass();
  if (HasFatalFailure()) return;
  sheet->startBroadcasting();
  ASSERT_TRUE(waitWhileNotifying([&] { return hub()->invitationSessionIsActive(); }));
  const auto waiting = sheet->waitingStudents();
  // Kept outside the step so that the simulated device outlives the lambda that makes it and is
  // still there for the comparison after the check.
  std::shared_ptr<LSKSimulatedDevice> first;
  const auto figures = lvmCheckObservableKeys({
      "LVMInviteWaitingStudents",
      [&]() -> PFObservable& { return *waiting; },
      LVMInviteWaitingStudents::observableKeys(),
      {
          {"classMemberViewModels", [&] { return lvm_observableValue(waiting->classMemberViewModels()); }},
          {"displayMode", [&] { return lvm_observableValue(waiting->displayMode()); }},
      },
      {
          {"a student types the code",
           {},
           [&] {
             // The step makes the device, waits until the student is listed and then drains the
             // run loop, so that the announcements of the arrival fall within this step.
             first = newcomer(7, std::make_shared<LSKScriptedStudentUser>(sheet->pin()));
             ASSERT_TRUE(first);
             ASSERT_TRUE(waitWhileNotifying([&] { return sheet->classMemberViewModels().size() == 1; }));
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           {},
           {},
           {"classMemberViewModels"}},
      },
  });
  // The list is read by key from the waiting students and by getter from the sheet, so the two
  // must present the same view models.
  EXPECT_EQ(waiting->valueForKey("classMemberViewModels"), lvm_observableValue(sheet->classMemberViewModels()))
      << "the students, not their number";
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

// The sheet bound as its view binds to it, through the daemon's invitation
// and two devices whose students type the code: each key answers its
// getter, and the title and the buttons follow the grid's selection and
// the add, once per change.
TEST_F(LVMInviteStudentsTest, TheSheetsKeysAnswerAndFollowTheSelectionAndTheAdd) {
  startClass();
  if (HasFatalFailure()) return;
  const auto grid = sheet->classMemberGridViewModel();
  // Flips a student's tile instead of setting it, so the same call picks the second student in one
  // step and drops the same student in a later one.
  const auto toggle = [&](std::size_t newcomer) {
    for (const auto& cell : grid->classMemberCells())
      if (cell->backingClassMember()->studentIdentifier() == newcomers[newcomer].studentIdentifier) cell->toggleSelection();
  };
  // Both devices must stay alive across the later steps, so they are held here and not in the step
  // that makes them.
  std::shared_ptr<LSKSimulatedDevice> first, second;
  // The selection goes through the sizes 2, 0, 1, 2 and 1, so that just the first student is added
  // at the end. The title, the finish button and hasStateToLose are derived from the selection and
  // are expected with each of the changes made by hand.
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteInviteStudentsActionViewModel",
      [&]() -> PFObservable& { return *sheet; },
      LVMConcreteInviteStudentsActionViewModel::observableKeys(),
      {
          {"running", [&] { return PFValue(sheet->isRunning()); }},
          {"addingStudents", [&] { return PFValue(sheet->isAddingStudents()); }},
          {"displaySpinner", [&] { return PFValue(sheet->displaySpinner()); }},
          {"pin", [&] { return PFValue(sheet->pin()); }},
          {"classMemberViewModels", [&] { return lvm_observableValue(sheet->classMemberViewModels()); }},
          {"backingClassMemberGridViewModel", [&] { return lvm_observableValue(grid); }},
          {"title", [&] { return PFValue(sheet->title()); }},
          {"isFinishButtonEnabled", [&] { return PFValue(sheet->isFinishButtonEnabled()); }},
          {"hasStateToLose", [&] { return PFValue(sheet->hasStateToLose()); }},
          {"shouldHideEmptyStateLabel", [&] { return PFValue(sheet->shouldHideEmptyStateLabel()); }},
      },
      {
          {"the teacher starts the invitation", {}, [&] {
             sheet->startBroadcasting();
             ASSERT_TRUE(waitWhileNotifying([&] { return hub()->invitationSessionIsActive(); }));
           },
           // The waiting list and the selection are set afresh (empty again).
           {"running", "pin"},
           {"classMemberViewModels", "shouldHideEmptyStateLabel", "title", "isFinishButtonEnabled", "hasStateToLose"}},
          {"two students type the code",
           {"classMemberViewModels", "backingClassMemberGridViewModel",
            "backingClassMemberGridViewModel.selectedClassMembers"},
           [&] {
             first = newcomer(7, std::make_shared<LSKScriptedStudentUser>(sheet->pin()));
             second = newcomer(8, std::make_shared<LSKScriptedStudentUser>(sheet->pin()));
             ASSERT_TRUE(first && second);
             ASSERT_TRUE(waitWhileNotifying([&] { return sheet->classMemberViewModels().size() == 2; }));
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           // They may arrive one by one, each selected as it comes.
           {},
           {},
           {"classMemberViewModels", "shouldHideEmptyStateLabel", "title", "isFinishButtonEnabled", "hasStateToLose"}},
          {"the teacher clears the selection", {"backingClassMemberGridViewModel.selectedClassMembers"},
           [&] { grid->clearSelection(); }, {"title", "isFinishButtonEnabled", "hasStateToLose"}},
          {"the teacher picks the first student", {"backingClassMemberGridViewModel.selectedClassMembers"},
           [&] { toggle(0); }, {"title", "isFinishButtonEnabled", "hasStateToLose"}},
          {"the teacher picks the second one too", {"backingClassMemberGridViewModel.selectedClassMembers"},
           [&] { toggle(1); }, {"title", "isFinishButtonEnabled", "hasStateToLose"}},
          {"the teacher leaves the second out again", {"backingClassMemberGridViewModel.selectedClassMembers"},
           [&] { toggle(1); }, {"title", "isFinishButtonEnabled", "hasStateToLose"}},
          {"the teacher adds the selection", {"addingStudents", "isFinishButtonEnabled"},
           [&] { sheet->addSelectedClassMembers(); }, {"addingStudents", "isFinishButtonEnabled", "hasStateToLose"}},
          {"the daemon commits the student", {"addingStudents"},
           [&] {
             // Waits for the end of the add and for the empty list together, then drains the run
             // loop, so the announcements that follow the commit are counted in this step.
             ASSERT_TRUE(waitWhileNotifying([&] { return !sheet->isRunning() && sheet->classMemberViewModels().empty(); }));
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           // The committed student leaves the list: nobody is left to add,
           // though the grid still holds the selection.
           {"running", "addingStudents"},
           {"displaySpinner"},
           {"classMemberViewModels", "shouldHideEmptyStateLabel", "title", "isFinishButtonEnabled", "hasStateToLose"}},
      },
  });
  // The grid still has the added student selected, but nobody waits any more. The title and the
  // button go by selected students who are still waiting, so one selected and none waiting gives
  // 0.
  EXPECT_EQ(sheet->title(), "Invite 0 Students");
  EXPECT_FALSE(sheet->isFinishButtonEnabled()) << "no student waits";
  EXPECT_FALSE(sheet->hasStateToLose());
  EXPECT_EQ(sheet->valueForKey("classMemberViewModels"), lvm_observableValue(sheet->classMemberViewModels()))
      << "the students, not their number";
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

// Students whose devices send hostile names at enrolment: the sheet, the
// catalog, the class's tiles and the stored file names of their shares show
// each name cleaned, and the sheet never shows a newcomer as "<invalid>"
// while the record is on its way.
TEST_F(LVMInviteStudentsTest, NamesDevicesSendAreCleanedBeforeAnyScreenOrFileShowsThem) {
  // A display name as the device sends it, and the text that must be shown for it wherever the
  // name appears.
  struct Case {
    std::string sent;
    std::string shown;
  };
  // The escape sequences go as a whole, including the word "owned" inside the second one, while
  // the line break turns into a space. The long name has 256 << 10 = 262144 letters and is cut to
  // 127 plus an ellipsis, 128 characters in all. In the last case the tag and the byte order mark
  // are removed, but the joiner U+200D between the two emoji stays, because without it they would
  // show as two separate pictures.
  const Case cases[] = {
      {"Eve\u202Egnp.exe", "Evegnp.exe"},                              // the override that disguised a file
      {"Mal\u200Blo\u200Fry\u2066", "Mallory"},                         // zero-width space, mark, isolate
      {"Bob\x1B[2J\x1B]0;owned\a\nSmith", "Bob Smith"},                 // escapes; the line break a space
      {std::string(256 << 10, 'x'), std::string(127, 'x') + "\u2026"},  // a quarter of a megabyte
      {"\U000E0041Zo\u00EB\uFEFF \U0001F469\u200D\U0001F52C", "Zo\u00EB \U0001F469\u200D\U0001F52C"},  // tags, a mark, an emoji sequence
  };
  startClass();
  if (HasFatalFailure()) return;
  sheet->startBroadcasting();
  ASSERT_TRUE(waitWhileNotifying([&] { return hub()->invitationSessionIsActive(); }));
  // Keyed by student because the newcomers are not awaited one by one and may be listed in any
  // order.
  std::map<std::string, std::string> shownByStudent;
  std::vector<std::shared_ptr<LSKSimulatedDevice>> devices;
  for (std::size_t index = 0; index < std::size(cases); ++index) {
    const std::size_t number = 20 + index;
    // Calls the base function directly, since the fixture's own helper takes no function for
    // altering the profile.
    auto device = LSAAppTest::newcomer("invite-road", number, std::make_shared<LSKScriptedStudentUser>(sheet->pin()),
                                       [&](LSKSimulatedDeviceProfile& profile) {
                                         // The given and family names are emptied, which leaves
                                         // the display name as the one personal name the device
                                         // sends.
                                         profile.userDisplayName = cases[index].sent;
                                         profile.userGivenName.clear();
                                         profile.userFamilyName.clear();
                                         // The device name carries hidden characters too: without
                                         // the zero-width space and the escape sequence, the first
                                         // one reads "Tablet 20". The number tells the devices
                                         // apart in the tile check.
                                         profile.name = "Tab\u200Blet\x1B[1m " + std::to_string(number);
                                       });
    ASSERT_TRUE(device);
    devices.push_back(device);
    // The newcomer just made is the last one recorded, so its student is paired with this case's
    // expected name.
    shownByStudent[newcomers.back().studentIdentifier] = cases[index].shown;
  }

  // The sheet: every newcomer by the cleaned name, and never "<invalid>".
  bool showedInvalid = false;
  // Compares whole maps, so a missing, extra or wrongly named student keeps the wait going. The
  // flag is never reset, so an "<invalid>" seen in one evaluation is remembered even when the
  // names are right in the end.
  auto sheetShowsEveryName = [&] {
    std::map<std::string, std::string> shown;
    for (const auto& member : sheet->classMemberViewModels()) {
      showedInvalid = showedInvalid || member->name() == "<invalid>";
      shown[member->studentIdentifier()] = member->name();
    }
    return shown == shownByStudent;
  };
  // Has to run before the flag is checked, because the flag is set while this wait evaluates the
  // names.
  EXPECT_TRUE(waitWhileNotifying(sheetShowsEveryName));
  EXPECT_FALSE(showedInvalid) << "a newcomer's tile read \"<invalid>\" while they joined";

  sheet->classMemberGridViewModel()->selectAll();
  sheet->addSelectedClassMembers();
  ASSERT_TRUE(waitWhileNotifying([&] { return !sheet->isRunning(); }));
  ASSERT_EQ(sheet->actionError(), nullptr) << PFVerboseDescription(sheet->actionError());

  // The catalog keeps the names cleaned; the class's tiles show them, with
  // the devices' own names cleaned too.
  for (const auto& [student, shown] : shownByStudent) {
    // Reads the daemon's own record, which shows that the name was cleaned where it is stored and
    // not merely when it is displayed.
    auto record = daemon->courseCatalogController()->studentWithIdentifier(student);
    ASSERT_NE(record, nullptr) << shown;
    EXPECT_EQ(record->displayName(), shown);
  }
  auto tilesShowEveryName = [&] {
    std::size_t shown = 0;
    for (const auto& member : controller->classMembers()) {
      auto found = shownByStudent.find(member->studentIdentifier());
      // The class also has the student it was started with, who is not among the cases and is
      // passed over.
      if (found == shownByStudent.end()) continue;
      auto tile = LVMConcreteClassMemberViewModel::initWithClassMemberCourseDaemonProxy(member, controller->course(), proxy);
      // Takes what follows the last space: "Tablet 20" gives "20". A name without a space gives
      // the whole name, because npos + 1 wraps to 0, and the comparison below then fails. A member
      // without a device name gives an empty number, which is refused below.
      const std::string number = member->deviceName() ? member->deviceName()->substr(member->deviceName()->rfind(' ') + 1) : "";
      if (member->isOnline() && tile->name() == found->second && member->fullName() == found->second &&
          member->deviceName() == "Tablet " + number && !number.empty())
        ++shown;
    }
    return shown == shownByStudent.size();
  };
  EXPECT_TRUE(waitWhileNotifying(tilesShowEveryName));

  // Each shares an essay: stored as "essay — <the cleaned name>.pdf".
  const std::string essay = "%PDF-1.4 an essay";
  // All the devices send the same file name, so the stored names can differ only by the student's
  // name added to them.
  for (const auto& device : devices)
    EXPECT_EQ(device->shareFileWithTeacher("essay.pdf", PFData(essay.begin(), essay.end())), 1u);
  std::map<std::string, std::string> storedByStudent, expectedByStudent;
  for (const auto& [student, shown] : shownByStudent) expectedByStudent[student] = "essay \u2014 " + shown + ".pdf";
  // Sends a new request at each evaluation and rebuilds the map from its answer. The wait ends on
  // the number of students with a stored file and not on the names, so a wrong name shows up in
  // the final comparison of both maps instead of as a timeout.
  EXPECT_TRUE(waitWhileNotifying([&] {
    auto fetch = std::make_shared<MXKFetchSharedLinksRequest>();
    fetch->setCourseIdentifier(courseIdentifier);
    // The cast gives null for a result of another type. The map then stays empty and the wait goes
    // on.
    auto result = std::dynamic_pointer_cast<MXKFetchSharedLinksResultObject>(perform(fetch)->resultObject());
    storedByStudent.clear();
    if (result && result->links())
      for (const auto& link : *result->links())
        if (link->URL() && link->URL()->isFileURL() && link->studentIdentifier())
          storedByStudent[*link->studentIdentifier()] = PFLastPathComponent(link->URL()->path());
    return storedByStudent.size() == expectedByStudent.size();
  }));
  EXPECT_EQ(storedByStudent, expectedByStudent);
}

// The sheet counts the screens that use its broadcast: two starts make 2, the first cancel leaves
// 1 and the second leaves 0, which ends it.
TEST_F(LVMInviteStudentsTest, ScreensShareOneBroadcastThatTheLastCancelEnds) {
  startClass();
  if (HasFatalFailure()) return;
  sheet->startBroadcasting();
  // A copy, so that the second start can be shown to leave the code unchanged.
  const std::string pin = sheet->pin();
  ASSERT_TRUE(waitWhileNotifying([&] { return hub()->invitationSessionIsActive(); }));
  // The class information shown on a display.
  sheet->startBroadcasting();
  EXPECT_EQ(sheet->invitationClients(), 2);
  EXPECT_EQ(sheet->pin(), pin) << "the running broadcast is joined, not restarted";

  sheet->cancel();
  // Something that must not happen cannot be waited for. Time is moved on and the run loop drained
  // instead, giving a mistaken stop the chance to show before the checks.
  clock.advance(1.0);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(sheet->isRunning());
  EXPECT_TRUE(hub()->invitationSessionIsActive());
  sheet->cancel();
  ASSERT_TRUE(waitWhileNotifying([&] { return !sheet->isRunning(); }));
  // Checked without a wait of its own: by the time the sheet reports that it has stopped, the
  // hub's session must be closed already.
  EXPECT_FALSE(hub()->invitationSessionIsActive());
  EXPECT_EQ(sheet->invitationClients(), 0);
  EXPECT_FALSE(sheet->secondaryContentViewModel()->isDisplaying());
  EXPECT_EQ(sheet->actionError(), nullptr) << "the teacher's cancel is no failure: "
                                           << PFVerboseDescription(sheet->actionError());
  // One cancel too many must leave the count at 0. If it fell to -1, the next screen to start
  // would bring it to 0 and not to 1.
  sheet->cancel();
  EXPECT_EQ(sheet->invitationClients(), 0) << "never below none";
}

TEST_F(LVMInviteStudentsTest, TheClassInformationGreetsWithTheTrimmedNameAndTheWhiteboardKeepsASetNone) {
  startClass();
  if (HasFatalFailure()) return;
  // Built from the course and the sheet: the title comes from the course name without its blanks,
  // and the code follows the sheet even before any broadcast.
  LVMConcreteClassInfoForInvitationSessionViewModel info(controller->course(), sheet);
  EXPECT_EQ(info.title(), "Welcome to Music");
  EXPECT_EQ(info.invitationPin(), "7146");
  int pinChanges = 0;
  // Without the option for an initial call the observer hears changes only, so a single new code
  // must give a count of exactly 1. It is cancelled before the key check sets further codes.
  auto observation = info.addObserver("invitationPin", 0, [&](const PFKeyValueChange&) { ++pinChanges; });
  sheet->setPin("0427");
  EXPECT_EQ(pinChanges, 1);
  EXPECT_EQ(info.invitationPin(), "0427");
  observation->cancel();
  // Bound as the display's card binds to it: the code answers by key and
  // follows each new code of the sheet, once.
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteClassInfoForInvitationSessionViewModel",
      [&]() -> PFObservable& { return info; },
      LVMConcreteClassInfoForInvitationSessionViewModel::observableKeys(),
      {{"invitationPin", [&] { return PFValue(info.invitationPin()); }}},
      {
          {"the sheet draws another code", {"inviteStudentsViewModel.pin"}, [&] { sheet->setPin("5512"); },
           {"invitationPin"}},
          {"the same code again", {"inviteStudentsViewModel.pin"}, [&] { sheet->setPin("5512"); }, {}},
      },
  });
  // The check ended by setting "5512" twice, with no announcement expected for the repeat. The
  // card must still agree with the code as the sheet displays it.
  EXPECT_EQ(info.invitationPin(), sheet->localizedPIN());
  RecordProperty("observableKeys", static_cast<int>(figures.keys));

  auto whiteboard = std::make_shared<LVMClassSessionWhiteboard>(courseIdentifier, std::make_shared<PFOperationQueue>(),
                                                                controller);
  // The first call makes the provider and the second must return the same one, so screens that ask
  // the whiteboard share one sheet and its broadcast.
  auto made = whiteboard->inviteStudentsViewModelProvider();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(whiteboard->inviteStudentsViewModelProvider(), made);
  // Setting none differs from never having asked: the getter must keep the null it was given and
  // not make a new provider in its place.
  whiteboard->setInviteStudentsViewModelProvider(nullptr);
  EXPECT_EQ(whiteboard->inviteStudentsViewModelProvider(), nullptr);
}

}  // namespace invite_students_test
