// The class window's selection controller bound as the class-session
// toolbar binds to it, through the stand-in app on the real daemon with
// simulated tablets: every key it declares answers its getter and is
// announced when the teacher switches the view, picks students by hand or
// by group, locks them, and when a student logs out, leaves or the class
// ends.

#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "LessonaryViewModelKit/members/groups/LVMConcreteGroupsViewModel.h"
#include "LessonaryViewModelKit/members/selection/LVMClassMemberSelectionController.h"
#include "LessonaryViewModelKit/session/tests/LVMClassWindowTestSupport.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "platform/lessonarykit/requests/LSKLogOutUserRequest.h"

namespace class_window_selection_test {

using namespace lvm_class_window_test;
using Selection = LVMClassMemberSelectionController;

// Puts one live class of two simulated tablets through a run of teacher and device actions and
// checks the selection controller's observable keys along the way. gettersOf pairs keys with the
// getters they must agree with, and the check then walks through display mode, course name,
// locking, groups, hand picks, departures and the end of the class. The steps share one window and
// build on the state the step before has left, so their order matters. Actions go in through the
// toolbar, grid, groups, catalog or tablets, while results are read back from the selection. The
// constant exists for its initializer, which configures the test daemon during static
// initialization.
[[maybe_unused]] const bool kClassWindowSelectionDaemonConfigured = mxk_configureTestDaemon();

// Adds the device side to the class-window fixture, plus a wait that also drains the run loop. The
// helpers using ASSERT macros return void, as those macros require, and a failure there leaves
// just the helper: the calling test goes on unless it checks HasFatalFailure itself.
class LVMClassWindowSelectionTest : public LVMClassWindowTest {
 protected:
  // The tablet's user logs out; it shows its login window.
  void logOut(std::size_t index) {
    ASSERT_TRUE(students[index].device->state().performRequest(LSKLogOutUserRequest()).has_value());
    // The login transition runs on the test's clock, so no real waiting helps: the clock is moved
    // by the whole transition and the queued work is run before the login state is read.
    clock.advance(LSKSimulatedDeviceState::kDefaultLoginTransitionDuration);
    PFRunLoop::main().runPending();
    ASSERT_EQ(students[index].device->state().device().loginState(), 3);
  }
  // Looks the member up by its present device and gives nullptr when no member has that device.
  // That makes it usable while the tablet is paired, but not for following a student after a
  // logout.
  MXKClassMemberRef classMemberOfDevice(std::size_t index) const {
    for (const auto& member : window->classSessionController()->classMembers())
      if (member->deviceIdentifier() == students[index].device->identifier()) return member;
    return nullptr;
  }
  // Waits for `done`, then for the turns the change still queued.
  void settle(const std::function<bool()>& done) {
    // Reaching the condition is not the end of a change, since later turns may still announce
    // keys. Draining the run loop here keeps those announcements inside the step that caused them
    // instead of leaking into the next one.
    ASSERT_TRUE(waitWhileNotifying(done));
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
  }
};

// Builds the table of keys and getters. The lambdas hold the shared pointer by value, so the
// selection stays alive as long as the table does.
std::vector<LVMKeyGetter> gettersOf(const std::shared_ptr<Selection>& selection) {
  std::vector<LVMKeyGetter> getters;
  // Flags are numbered from 0 up to flagCount, so a flag added before flagCount gets its entry
  // here without further work. It still needs its own case below, or its getter would answer with
  // an empty value.
  for (std::size_t flag = 0; flag < Selection::flagCount; ++flag) {
    const auto key = static_cast<Selection::Flag>(flag);
    getters.push_back({Selection::flagKey(key), [selection, key] {
                         // The flags are read through the interface rather than the concrete
                         // class, so a key is compared with what a client holding that interface
                         // would see.
                         const LVMSelectionBasedPropertyProviding& provider = *selection;
                         switch (key) {
                           case Selection::activeFlag:
                             return PFValue(provider.selectionContainsActiveMembers());
                           case Selection::lockedFlag:
                             return PFValue(provider.selectionContainsLockedMembers());
                           case Selection::unlockedFlag:
                             return PFValue(provider.selectionContainsUnlockedMembers());
                           case Selection::appLockedFlag:
                             return PFValue(provider.selectionContainsAppLockedMembers());
                           case Selection::vorelIDFlag:
                             return PFValue(provider.selectionContainsVorelID());
                           case Selection::beamcastingFlag:
                             return PFValue(provider.selectionContainsBeamcastingMember());
                           case Selection::localFlag:
                             return PFValue(provider.selectionContainsLocalMember());
                           case Selection::canBeamcastFlag:
                             return PFValue(provider.selectionCanBeamcast());
                           case Selection::canHideAppsFlag:
                             return PFValue(provider.selectionCanHideApps());
                           case Selection::canOpenAppFlag:
                             return PFValue(provider.selectionCanOpenApp());
                           case Selection::canLogOutFlag:
                             return PFValue(provider.selectionCanLogOut());
                           case Selection::canConnectRemotelyFlag:
                             return PFValue(provider.selectionCanConnectRemotely());
                           case Selection::canDisconnectFlag:
                             return PFValue(provider.selectionCanDisconnect());
                           // The loop stops before this end mark. It is named so that the switch
                           // can do without a default, which lets a compiler warn about a flag
                           // that has no case.
                           case Selection::flagCount:
                             break;
                         }
                         return PFValue();
                       }});
  }
  // Widens a count to a signed 64-bit integer before wrapping it, so the compared value has one
  // type whatever integer the getter returns. The two enum getters below are cast for the same
  // reason.
  const auto count = [](std::int64_t value) { return PFValue(value); };
  // The keys that are not flags are listed by hand. Lists and objects go through
  // lvm_observableValue, so the contents are compared and not a mere count.
  getters.insert(
      getters.end(),
      {
          {"selectionAssignmentState",
           [=] { return PFValue(static_cast<std::int64_t>(selection->selectionAssignmentState())); }},
          {"hasSeenMultiUserDevices", [=] { return PFValue(selection->hasSeenMultiUserDevices()); }},
          {"hasDeviceGroups", [=] { return PFValue(selection->hasDeviceGroups()); }},
          {"screenObservationAllowed", [=] { return PFValue(selection->screenObservationAllowed()); }},
          {"countOfSelectedLoggedInMembers", [=] { return count(selection->countOfSelectedLoggedInMembers()); }},
          {"countOfSelectedAssignableMembers", [=] { return count(selection->countOfSelectedAssignableMembers()); }},
          {"countOfSelectedMembersAbleToBeUnassigned",
           [=] { return count(selection->countOfSelectedMembersAbleToBeUnassigned()); }},
          {"displayMode", [=] { return PFValue(static_cast<std::int64_t>(selection->displayMode())); }},
          {"selecting", [=] { return PFValue(selection->isSelecting()); }},
          {"classMembers", [=] { return lvm_observableValue(selection->classMembers()); }},
          {"selectedClassMembers", [=] { return lvm_observableValue(selection->selectedClassMembers()); }},
          {"selectedGroup", [=] { return lvm_observableValue(selection->selectedGroup()); }},
          {"course", [=] { return lvm_observableValue(selection->course()); }},
          {"active", [=] { return PFValue(selection->isActive()); }},
      });
  return getters;
}

}  // namespace class_window_selection_test

using namespace class_window_selection_test;

// The four values worked out with the flags are announced on every
// recompute, so a change reaching each tablet in turn tells them in steps.
TEST_F(LVMClassWindowSelectionTest, TheSelectionsKeysFollowTheTeachersPicksAndTheStudentsDevices) {
  // Two tablets are enough to tell none, one and several selected apart, which the beamcast key
  // depends on in the steps below.
  openWindow(2);
  // A failed assertion inside openWindow returns from openWindow alone. Without this check the
  // test would go on to use a window that may be null.
  if (HasFatalFailure()) return;
  const auto selection = window->selectionController();
  ASSERT_EQ(selection->classMembers().size(), 2u);
  ASSERT_EQ(selection->selectedClassMembers().size(), 2u) << "the whole class is selected";
  EXPECT_EQ(selection->valueForKey("classMembers"), lvm_observableValue(selection->classMembers()))
      << "a list bound to the members reads the members";

  // A group of the first student, made as the teacher makes one.
  const auto& groups = window->groups();
  presenter->typedText = "Lab";
  window->createNewGroup();
  ASSERT_TRUE(waitWhileNotifying([&] { return grid->isSelecting() && grid->isCancelable(); }))
      << "editing the new group";
  // Toggling the tile puts the first student in the group being edited, and Done ends the editing.
  // The wait that follows ends once the group holds exactly that one member.
  cellOfDevice(0)->toggleSelection();
  toolbar->item(C::Done)->select();
  ASSERT_TRUE(waitWhileNotifying([&] { return groups->selectedViewModel()->classMemberViewModels().size() == 1; }));
  // Taken while the new group is still the selected one, because the next line selects all
  // students again and the later step needs this group back.
  const auto lab = groups->selectedViewModel();
  // The check must begin with both students listed and selected, and with the announcements of
  // this preparation already delivered.
  groups->setSelectedViewModel(groups->allStudentsGroupViewModel());
  settle([&] { return selection->classMembers().size() == 2; });
  if (HasFatalFailure()) return;
  ASSERT_FALSE(grid->isSelecting());
  ASSERT_EQ(selection->selectedClassMembers().size(), 2u);
  // A tablet whose user logs out leaves the pair: its student stays listed,
  // offline.
  const auto offline = [&, first = classMemberOfDevice(0)->studentIdentifier(),
                        second = classMemberOfDevice(1)->studentIdentifier()](std::size_t index) {
    // The student identifiers were captured while both tablets were still paired. After a logout
    // the device no longer leads to its member, so the student is what is looked up here.
    for (const auto& member : window->classSessionController()->classMembers())
      if (member->studentIdentifier() == (index == 0 ? first : second)) return !member->isOnline();
    // A student who is missing from the list does not count as offline, so a wait on this fails if
    // the member vanishes instead of staying listed.
    return false;
  };
  const std::set<std::string> counts{"selectionAssignmentState", "countOfSelectedLoggedInMembers",
                                     "countOfSelectedAssignableMembers", "countOfSelectedMembersAbleToBeUnassigned"};
  // A device leaving the pair changes the class's members in steps (and
  // the selected group's new value with them).
  auto listAndCounts = counts;
  listAndCounts.insert("classMembers");
  const auto figures = lvmCheckObservableKeys({
      "LVMClassMemberSelectionController",
      [&]() -> PFObservable& { return *selection; },
      Selection::observableKeys(),
      gettersOf(selection),
      {
          {"the teacher shows screens from the toolbar",
           {},
           [&] {
             // Showing screens alters the display mode and leaves members and picks alone, hence
             // the single expected key.
             toolbar->item(C::Students)->select();
             settle([&] { return selection->displayMode() == 2; });
           },
           {"displayMode"},
           {},
           {}},
          {"the class is renamed in the catalog",
           {"classSessionController.course"},
           [&] {
             // The rename is made in the daemon's catalog and not in the window, so the step waits
             // until the new name has come back to the selection's own course.
             auto catalog = daemon->courseCatalogController();
             auto course = catalog->courseWithIdentifier(*courseIdentifier);
             ASSERT_NE(course, nullptr);
             course->setCourseName(std::string("Chemistry"));
             catalog->upsertCourse(course);
             settle([&] { return selection->course() && selection->course()->courseName() == "Chemistry"; });
           },
           {"course"},
           {"classMembers"},
           counts},
          {"the teacher locks the class from the toolbar",
           {},
           [&] {
             // A finished sheet says the command succeeded, but the flags follow the members'
             // state, so the step also waits until no unlocked member is left. With both tablets
             // going from unlocked to locked, both lock keys are announced.
             toolbar->lockItem()->select();
             ASSERT_TRUE(waitForSheet());
             settle([&] { return !selection->selectionContainsUnlockedMembers(); });
           },
           {"selectionContainsLockedMembers", "selectionContainsUnlockedMembers"},
           {},
           counts},
          {"the teacher shows the Lab group",
           {},
           [&] {
             // The list shrinks from two students to one and the selection follows it. Both sizes
             // are awaited, so the step cannot end between the two changes. One selected student
             // is also what makes beamcasting possible.
             groups->setSelectedViewModel(lab);
             settle([&] {
               return selection->classMembers().size() == 1 && selection->selectedClassMembers().size() == 1;
             });
           },
           {"classMembers", "selectedClassMembers", "selectedGroup", "selectionCanBeamcast"},
           {},
           counts},
          {"and the whole class again",
           {},
           [&] {
             // Going from one selected student back to two is the reverse change, so the same keys
             // are expected again.
             groups->setSelectedViewModel(groups->allStudentsGroupViewModel());
             settle([&] {
               return selection->classMembers().size() == 2 && selection->selectedClassMembers().size() == 2;
             });
           },
           {"classMembers", "selectedClassMembers", "selectedGroup", "selectionCanBeamcast"},
           {},
           counts},
          {"the teacher starts picking students by hand",
           {},
           [&] {
             // Picking by hand starts from nothing: the selection drops from two to none and the
             // flags that held for the locked class fall. The unlocked key is not expected, as it
             // already fell when the class was locked.
             toolbar->item(C::Select)->select();
             settle([&] { return grid->isSelecting(); });
             EXPECT_TRUE(selection->selectedClassMembers().empty());
             EXPECT_EQ(selection->selectionAssignmentState(), 2u);
           },
           {"selecting", "selectedClassMembers", "selectionCanHideApps", "selectionCanLogOut", "selectionCanOpenApp",
            "selectionContainsActiveMembers", "selectionContainsLocalMember", "selectionContainsLockedMembers"},
           {},
           counts},
          {"and picks the first",
           {},
           [&] {
             // The first pick raises the flags that the empty selection had dropped. Beamcasting
             // joins them because exactly one online student is selected.
             cellOfDevice(0)->toggleSelection();
             settle([&] { return selection->selectedClassMembers().size() == 1; });
             EXPECT_TRUE(selection->selectionCanBeamcast()) << "one student online";
             EXPECT_EQ(selection->countOfSelectedLoggedInMembers(), 1);
           },
           {"selectedClassMembers", "selectionCanHideApps", "selectionCanLogOut", "selectionCanOpenApp",
            "selectionContainsActiveMembers", "selectionContainsLocalMember", "selectionContainsLockedMembers",
            "selectionCanBeamcast"},
           {},
           counts},
          {"and the second",
           {},
           [&] {
             // The other flags already hold through the first student, so a second pick changes
             // just the selection and beamcasting, which needs a single student.
             cellOfDevice(1)->toggleSelection();
             settle([&] { return selection->selectedClassMembers().size() == 2; });
           },
           {"selectedClassMembers", "selectionCanBeamcast"},
           {},
           counts},
          {"the first student logs out",
           {},
           [&] {
             // The second student is still online and selected and keeps the flags up, so no flag
             // is expected to change here.
             logOut(0);
             settle([&] { return offline(0); });
           },
           {},
           {"selectedGroup"},
           listAndCounts},
          {"the second student leaves",
           {},
           [&] {
             // With the last online student gone the flags fall and the logged-in count goes from
             // 1 to 0. The picks themselves remain: two students are still selected, both offline.
             students[1].disconnect();
             settle([&] { return offline(1); });
             EXPECT_FALSE(selection->selectionContainsActiveMembers());
             EXPECT_EQ(selection->countOfSelectedLoggedInMembers(), 0);
             EXPECT_EQ(selection->selectedClassMembers().size(), 2u) << "picked by hand, kept while offline";
           },
           {"selectionCanHideApps", "selectionCanLogOut", "selectionCanOpenApp", "selectionContainsActiveMembers",
            "selectionContainsLocalMember", "selectionContainsLockedMembers"},
           {"selectedGroup"},
           listAndCounts},
          {"the teacher ends the class",
           {"classSessionController.active"},
           [&] {
             // Comes last because the other steps need a running class.
             window->endClassSession();
             settle([&] { return !selection->isActive(); });
           },
           {"active"},
           {},
           {}},
      },
  });
  // Leaves the number of checked keys in the test report.
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}
