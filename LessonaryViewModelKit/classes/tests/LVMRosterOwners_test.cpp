// The two owners of the roster picker: the "Teachers" field of a class's
// editor (over a fixed directory) and the add-students provider of a
// running class (over the real daemon).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/classes/roster/LVMAddStudentsViewModelProvider.h"
#include "LessonaryViewModelKit/classes/roster/LVMConcreteMentorixPickerViewModel.h"
#include "LessonaryViewModelKit/classes/roster/LVMConcreteUserDirectoryViewModel.h"
#include "LessonaryViewModelKit/classes/tests/LVMClassesTestSupport.h"
#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "MentorixKit/catalog/MXKDeepCourse.h"
#include "MentorixKit/client/MXKClassSessionController.h"

namespace {

// Being a namespace-scope constant, it runs the configuring call during static initialisation,
// before the tests of this program start. The value itself is not read afterwards, hence
// maybe_unused.
[[maybe_unused]] const bool kRosterOwnersDaemonConfigured = mxk_configureTestDaemon();

class LVMMentorixFieldTest : public LSAAppTest {
 protected:
  // Chooses the fake daemon for the app fixture; the teachers come from the fixed directory each
  // test builds.
  LVMMentorixFieldTest() : LSAAppTest(Daemon::fake) {}
};

// Walks one field through a confirmed and a cancelled roster, then checks the summary text at the
// edges: one teacher shows the full name, while none, three and sixteen show a number.
TEST_F(LVMMentorixFieldTest, TheFieldSummarisesTheTeachersAndTakesTheRostersChoice) {
  auto grace = lvmUser("t-1", "Grace", "Hopper");
  auto alan = lvmUser("t-2", "Alan", "Turing");
  auto ada = lvmUser("t-3", "Ada", "Byron");
  // The directory is already in family-name order (Byron, Hopper, Turing), though the identifiers
  // run t-3, t-1, t-2, so sorting by identifier would show up in the check below.
  auto directory = std::make_shared<LVMFixedUserDirectory>(std::vector<std::shared_ptr<MXKStudent>>{ada, grace, alan});
  auto course = std::make_shared<MXKCourse>(std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 1), "prefix");
  auto field = LVMConcreteMentorixPickerViewModel::viewModelWithUserDirectory(
      directory, MXKDeepCourse(course, grace, {grace}));
  EXPECT_EQ(field->titleText(), "Teachers");
  EXPECT_EQ(field->detailText(), "Grace Hopper");

  // The roster opens with the present choice; adding Alan and Ada and
  // pressing "Update" hands them back in the roster's order.
  // The field bound as the editor binds to it: the roster's choice is one
  // change of the teachers and of what follows them; a roster cancelled
  // changes nothing.
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteMentorixPickerViewModel",
      [&]() -> PFObservable& { return *field; },
      LVMConcreteMentorixPickerViewModel::observableKeys(),
      {
          {"selectedMentorixs", [&] { return lvm_observableValue(field->selectedMentorixs()); }},
          {"detailText", [&] { return PFValue(field->detailText()); }},
          {"mentorixIdentifiers", [&] { return lvm_observableValue(field->mentorixIdentifiers()); }},
      },
      {
          {"the teacher adds Alan and Ada and presses Update",
           {"selectedMentorixs"},
           [&] {
             auto roster = field->mentorixDirectoryViewModel();
             // An ASSERT inside this lambda returns from the lambda alone; the checker that called
             // it carries on.
             ASSERT_NE(roster, nullptr);
             // The rows must all have arrived before the loop, or a teacher not yet listed would
             // stay unselected and the final order check would fail.
             ASSERT_TRUE(waitFor([&] { return roster->isAtBottomOfUserList(); }));
             // Rows without a user are passed over. Grace is selected from the start, so the guard
             // leaves her as she is and the loop selects Ada and Alan.
             for (const auto& row : roster->itemViewModels())
               if (auto user = row->userViewModel(); user && !user->isSelected()) user->select();
             roster->updateUsers();
             EXPECT_TRUE(roster->isFinished());
           },
           {"selectedMentorixs", "detailText", "mentorixIdentifiers"}},
          {"the teacher opens the roster and cancels",
           {},
           [&] {
             auto roster = field->mentorixDirectoryViewModel();
             ASSERT_NE(roster, nullptr);
             // Waiting for the full list here too makes the cancel act on a loaded roster, so an
             // unchanged field is not just the result of nothing having arrived.
             ASSERT_TRUE(waitFor([&] { return roster->isAtBottomOfUserList(); }));
             roster->cancel();
           },
           {}},
      },
  });
  // One for each of the three bindings listed above; a newly observable key needs a binding there
  // and a new number here.
  EXPECT_EQ(figures.keys, 3u);
  EXPECT_EQ(field->mentorixIdentifiers(), (std::vector<std::string>{"t-3", "t-1", "t-2"})) << "by family name";
  EXPECT_EQ(field->detailText(), "3 teachers");

  auto none = LVMConcreteMentorixPickerViewModel::viewModelWithUserDirectory(directory, MXKDeepCourse(course, grace, {}));
  EXPECT_EQ(none->detailText(), "0 teachers");
  // Identifiers run from m-0 to m-15. With sixteen teachers the field hands out no roster at all,
  // so callers have to expect null, yet the summary still counts them.
  std::vector<std::shared_ptr<MXKStudent>> sixteen;
  for (int i = 0; i < 16; ++i) sixteen.push_back(lvmUser(PFFormat("m-%d", i), "M", PFFormat("%d", i)));
  auto crowded = LVMConcreteMentorixPickerViewModel::viewModelWithUserDirectory(directory, MXKDeepCourse(course, grace, sixteen));
  EXPECT_EQ(crowded->mentorixDirectoryViewModel(), nullptr);
  EXPECT_EQ(crowded->detailText(), "16 teachers");
}

class LVMAddStudentsProviderTest : public LVMClassesAppTest {};

TEST_F(LVMAddStudentsProviderTest, EveryHandOutIsAFreshPickerThatAskedForItsFirstPage) {
  // A fatal failure inside the helper leaves just the helper, so the test has to look for it and
  // stop by itself.
  enrollClass({.folder = "add-students", .courseName = "Physics", .devices = devicesOfProfiles(1)});
  if (HasFatalFailure()) return;
  auto controller = MXKClassSessionController::initWithDaemonProxyCourseIdentifier(whiteboard()->daemonProxy(), courseIdentifier);
  // The course reaches the controller through notifications, so the provider is made once it is
  // there.
  ASSERT_TRUE(waitWhileNotifying([&] { return controller->course() != nullptr; }));
  auto provider = LVMAddStudentsViewModelProvider::make(controller, performer);
  const auto prepared = provider->cachedViewModel();
  ASSERT_NE(prepared, nullptr);

  auto first = provider->viewModel();
  auto second = provider->viewModel();
  // The first hand-out is the picker prepared in advance; the second must be another object, so
  // two screens never share a search or a selection.
  EXPECT_EQ(first, prepared);
  EXPECT_NE(first, second);
  // Both pickers have to fill their own first page of 100, which shows that each ran its search
  // without being asked.
  ASSERT_TRUE(waitFor([&] { return first->searchedUserItems().size() == 100 && second->searchedUserItems().size() == 100; }));
  EXPECT_TRUE(first->destinationCourse()->courseIdentifier()->isEqual(*courseIdentifier));

  // The class becoming active replaces the prepared picker.
  const auto before = provider->cachedViewModel();
  activateClassThroughApp();
  ASSERT_TRUE(waitWhileNotifying([&] { return controller->isActive(); }));
  EXPECT_NE(provider->cachedViewModel(), before);
  EXPECT_TRUE(before->isFinished()) << "the replaced picker stops its search";
}

}  // namespace
