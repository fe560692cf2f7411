// A class window as the teacher uses it: the stand-in app opens it through
// the factory on this process's real daemon with eight simulated tablets,
// drives the toolbar as the view does (reads the items, selects them) on
// the manual clock, and answers the window's requests as the app would:
// it runs the chosen command's action through the window's progress sheet
// and, at End Class, asks before unread links go.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/inbox/LVMConcreteInboxItemViewModel.h"
#include "LessonaryViewModelKit/catalog_inbox/inbox/LVMConcreteInboxViewModel.h"
#include "LessonaryViewModelKit/members/selection/LVMClassMemberSelectionController.h"
#include "LessonaryViewModelKit/session/actions/LVMDeviceCommandActionViewModels.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModelFactory.h"
#include "LessonaryViewModelKit/session/factory/LVMConcreteClassSessionViewModel.h"
#include "LessonaryViewModelKit/session/progress/LVMConcreteActionProgressViewModel.h"
#include "LessonaryViewModelKit/session/screens/LVMConcreteScreensViewModel.h"
#include "LessonaryViewModelKit/session/shared_links/LVMConcreteSharedLinksViewModel.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionWhiteboard.h"
#include "LessonaryViewModelKit/session/flame/LVMClassSessionFlame.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/client/MXKActiveCourseIdentifierController.h"
#include "app/testing/LSAAppTest.h"
#include "platform/lessonarykit/requests/LSKFetchScreenshotRequest.h"

namespace class_window_road_test {

[[maybe_unused]] const bool kClassWindowRoadDaemonConfigured = mxk_configureTestDaemon();

using Toolbar = LVMClassSessionNavigationToolbarViewModel;
using Window = LVMConcreteClassSessionViewModel;

// The app's side of the window: Lock runs the lock action over the
// selection through the window's progress sheet; End Class ends at once
// unless links are unread, when it asks (and records that it asked).
class StandInPresenter : public LVMClassSessionViewModelPresentingDelegate {
 public:
  void classSessionDidSelectLock(Window& window) override {
    auto action = std::make_shared<LVMConcreteLockActionViewModel>(
        window.course(), window.classMembersForCurrentSelection(), std::string("Ms. Ada Quill"), window.classSessionController());
    sheet = window.progressViewModelForActionViewModel(*action);
  }
  void classSessionDidSelectUnlock(Window& window) override {
    auto action = std::make_shared<LVMConcreteUnlockActionViewModel>(window.course(), window.classMembersForCurrentSelection());
    sheet = window.progressViewModelForActionViewModel(*action);
  }
  void classSessionDidEndClass(Window& window) override {
    bool unread = false;
    window.endClassWithHandlerHasUnreadLinks([&window] { window.stopAdvertisingClass(); }, &unread);
    askedAboutUnreadLinks = unread;
  }
  std::shared_ptr<LVMConcreteActionProgressViewModel> sheet;
  bool askedAboutUnreadLinks = false;
};

// Counts the screenshot fetches each device is sent.
class FetchCounter : public LSKSimulatedDeviceObserver {
 public:
  void simulatedDeviceDidReceiveRequest(LSKSimulatedDevice& device, const KXTTaskRequest& request) override {
    if (dynamic_cast<const LSKFetchScreenshotRequest*>(&request)) ++fetches[device.identifier()];
  }
  std::map<std::string, int> fetches;
};

class LVMClassWindowRoadTest : public LSAAppTest {
 protected:
  // The window of an eight-tablet class, begun; returns once every tablet
  // is online in it.
  void openWindow() {
    std::vector<DevicePlan> devices(8);
    for (std::size_t index = 0; index < devices.size(); ++index)
      devices[index].configuration.profile = LSKSimulatedDeviceProfile::tabletProfile(index + 1);
    ClassPlan plan{.folder = "window-road", .courseName = "Biology", .devices = devices};
    plan.studentRecord = [](const std::string& identifier, std::size_t index) {
      auto student = std::make_shared<MXKStudent>(identifier);
      student->setGivenName("Student");
      student->setFamilyName(std::string(1, static_cast<char>('A' + index)));
      student->setDisplayName("Student " + std::string(1, static_cast<char>('A' + index)));
      return student;
    };
    enrollClass(plan);
    if (HasFatalFailure()) return;
    // The app opens a class window once its daemon connection is up.
    ASSERT_TRUE(waitFor([&] { return whiteboard()->daemonProxy()->currentStateName() == "Connected"; }));
    auto made = whiteboard()->classSessionViewModelFactory()->makeClassSessionViewModelFor(courseIdentifier);
    window = std::dynamic_pointer_cast<Window>(made);
    ASSERT_NE(window, nullptr);
    window->setPresentingDelegate(presenter);
    window->beginClassSession();
    auto active = whiteboard()->activeCourseIdentifierController();
    ASSERT_TRUE(waitWhileNotifying([&] {
      return active->activeCourseIdentifier() && active->activeCourseIdentifier()->isEqual(*courseIdentifier);
    }));
    joinClass();
    if (HasFatalFailure()) return;
    toolbar = window->navigationToolbarViewModel();
    grid = window->classMemberGridViewModel();
    ASSERT_TRUE(waitWhileNotifying([&] { return onlineCount() == 8 && grid->classMemberCount() == 8; }))
        << onlineCount() << " online, " << grid->classMemberCount() << " tiles, "
        << window->classSessionController()->classMembers().size() << " in the controller, "
        << window->selectionController()->classMembers().size() << " listed";
  }
  std::size_t onlineCount() const {
    const auto members = window->classMembers();
    return static_cast<std::size_t>(std::count_if(members.begin(), members.end(), [](const auto& m) { return m->isOnline(); }));
  }
  LVMConcreteClassMemberGridViewModel::CellRef cellOfDevice(std::size_t index) const {
    for (const auto& cell : grid->classMemberCells())
      if (cell->viewModel()->deviceIdentifier() == students[index].device->identifier()) return cell;
    return nullptr;
  }
  Window::MemberViewModelRef memberOfDevice(std::size_t index) const {
    for (const auto& viewModel : window->classMembers())
      if (viewModel->deviceIdentifier() == students[index].device->identifier()) return viewModel;
    return nullptr;
  }
  // Which items show (not hidden) and which of them can be chosen.
  std::string shown(std::initializer_list<Toolbar::Command> commands) const {
    std::string text;
    for (auto command : commands) {
      const auto& item = toolbar->item(command);
      text += item->title() + (item->isHidden() ? ":hidden " : item->isEnabled() ? ":on " : ":off ");
    }
    return text;
  }
  bool titlesOf(const Toolbar::Items& items, const std::string& title) const {
    return std::any_of(items.begin(), items.end(), [&](const auto& item) { return item->title() == title; });
  }

  // The sheet of the command just chosen ran to success.
  bool waitForSheet() {
    auto sheet = std::exchange(presenter->sheet, nullptr);
    if (!sheet) return false;
    if (!waitWhileNotifying([&] { return sheet->isFinishButtonEnabled(); })) return false;
    presenter->sheet = sheet;
    return sheet->state() == LVMActionProgressState::Succeeded;
  }

  std::shared_ptr<StandInPresenter> presenter = std::make_shared<StandInPresenter>();
  std::shared_ptr<Window> window;
  std::shared_ptr<Toolbar> toolbar;
  std::shared_ptr<LVMConcreteClassMemberGridViewModel> grid;
};

using C = Toolbar::Command;

TEST_F(LVMClassWindowRoadTest, TheToolbarFollowsTheSelectionAndLockFromItLocksEveryTablet) {
  openWindow();
  if (HasFatalFailure()) return;
  // No select mode: the commands act on the whole class.
  EXPECT_EQ(shown({C::Select, C::Done, C::Cancel, C::Lock, C::Unlock, C::Open, C::Share, C::ViewScreen, C::ResetPassword}),
            "Select:on Done:hidden Cancel:hidden Lock:on Unlock:hidden Open:on Share:off View Screen:hidden "
            "Reset Password:hidden ");
  ASSERT_TRUE(toolbar->rightItems().has_value());
  EXPECT_TRUE(titlesOf(*toolbar->rightItems(), "Lock"));
  EXPECT_FALSE(titlesOf(*toolbar->rightItems(), "Unlock"));
  EXPECT_FALSE(titlesOf(*toolbar->rightItems(), "Done"));

  // Select mode with nobody picked: nothing to lock, Done instead of Select.
  toolbar->item(C::Select)->select();
  ASSERT_TRUE(grid->isSelecting());
  EXPECT_EQ(shown({C::Select, C::Done, C::Cancel, C::Lock, C::Share, C::More}),
            "Select:hidden Done:on Cancel:hidden Lock:off Share:off More:on ");
  EXPECT_TRUE(titlesOf(*toolbar->rightItems(), "Done"));
  EXPECT_FALSE(titlesOf(*toolbar->rightItems(), "Select"));

  // One tablet: the single-student commands show.
  cellOfDevice(2)->toggleSelection();
  ASSERT_TRUE(waitWhileNotifying([&] { return window->classMembersForCurrentSelection().size() == 1; }));
  EXPECT_EQ(shown({C::Lock, C::Unlock, C::ViewScreen}), "Lock:on Unlock:hidden View Screen:on ");
  EXPECT_FALSE(toolbar->item(C::Beamcast)->isHidden() && toolbar->item(C::StopBeamcast)->isHidden())
      << "one of the cast pair shows for one student";

  // Lock that one from the toolbar; then a mix of it and an unlocked
  // tablet: Unlock replaces Lock, and the single-student commands go.
  toolbar->lockItem()->select();
  ASSERT_TRUE(waitForSheet());
  EXPECT_EQ(presenter->sheet->statusText(), "Locked 1 Slatex");
  cellOfDevice(5)->toggleSelection();
  ASSERT_TRUE(waitWhileNotifying([&] { return toolbar->item(C::Lock)->isHidden(); }));
  EXPECT_EQ(shown({C::Lock, C::Unlock, C::ViewScreen, C::Beamcast, C::StopBeamcast}),
            "Lock:hidden Unlock:on View Screen:hidden Beamcast:hidden Stop Beamcast:hidden ");
  EXPECT_TRUE(titlesOf(*toolbar->rightItems(), "Unlock"));
  EXPECT_FALSE(titlesOf(*toolbar->rightItems(), "Lock"));
  toolbar->item(C::Unlock)->select();
  ASSERT_TRUE(waitForSheet());
  ASSERT_TRUE(waitWhileNotifying([&] { return !toolbar->item(C::Lock)->isHidden(); }));

  // Everyone, then Lock from the toolbar: the app's sheet locks all eight.
  grid->selectAll();
  ASSERT_TRUE(waitWhileNotifying([&] { return window->classMembersForCurrentSelection().size() == 8; }));
  ASSERT_TRUE(toolbar->canPerformSystemMenuAction("lock"));
  toolbar->lockItem()->select();
  ASSERT_TRUE(waitForSheet());
  EXPECT_EQ(presenter->sheet->statusText(), "Locked 8 Slatexes");
  for (const auto& student : students) EXPECT_EQ(student.device->state().device().lockState(), 3);
  // The members report it: Lock makes way for Unlock.
  ASSERT_TRUE(waitWhileNotifying([&] { return toolbar->item(C::Lock)->isHidden(); }));
  EXPECT_FALSE(toolbar->item(C::Unlock)->isHidden());
  EXPECT_FALSE(toolbar->canPerformSystemMenuAction("lock"));
  EXPECT_TRUE(toolbar->canPerformSystemMenuAction("unlock"));
}

TEST_F(LVMClassWindowRoadTest, ASharedLinkRaisesTheShareCounterAndEndingTheClassAsksFirstWhileItIsUnread) {
  openWindow();
  if (HasFatalFailure()) return;
  const auto& links = window->sharedLinksViewModel();
  EXPECT_EQ(links->countOfAllSharedItems(), 0);
  EXPECT_FALSE(toolbar->sharingItem()->isEnabled()) << "nothing to show";

  ASSERT_EQ(students[3].device->shareURLWithTeacher("https://example.org/cells", "Cells"), 1u);
  ASSERT_TRUE(waitWhileNotifying([&] { return links->countOfAllSharedItems() == 1; }));
  EXPECT_EQ(links->countOfUnreadSharedItems(), 1);
  EXPECT_TRUE(toolbar->sharingItem()->isEnabled());
  EXPECT_EQ(toolbar->sharingItem()->sideDetailText(), "1");
  EXPECT_EQ(toolbar->sharingItem()->accessibilityString(), "1 shared items 1 unread items");

  // End Class with the link unread: the app is told, and asks; the class runs on.
  toolbar->endClassItem()->select();
  EXPECT_TRUE(window->userEndedClass());
  EXPECT_TRUE(presenter->askedAboutUnreadLinks);
  EXPECT_NE(window->flameClaim(), nullptr) << "the class still runs while the teacher decides";

  // The teacher reads it in the inbox: the counter drops, ending goes through.
  const auto& inbox = window->inboxViewModel();
  ASSERT_TRUE(waitWhileNotifying([&] { return inbox->rows().size() == 1; }));
  auto undo = std::make_shared<PFUndoManager>();
  inbox->rows().front()->markReadWithUndoManager(undo);
  ASSERT_TRUE(waitWhileNotifying([&] { return links->countOfUnreadSharedItems() == 0; }));
  EXPECT_EQ(links->countOfAllSharedItems(), 1);
  EXPECT_EQ(toolbar->sharingItem()->sideDetailText(), "");
  toolbar->endClassItem()->select();
  EXPECT_FALSE(presenter->askedAboutUnreadLinks);
  EXPECT_EQ(window->flameClaim(), nullptr);
  auto active = whiteboard()->activeCourseIdentifierController();
  EXPECT_TRUE(waitWhileNotifying([&] { return active->activeCourseIdentifier() == nullptr; })) << "the daemon ended the class";
}

TEST_F(LVMClassWindowRoadTest, TheScreensViewStreamsOnlyTheShownStudent) {
  openWindow();
  if (HasFatalFailure()) return;
  auto counter = std::make_shared<FetchCounter>();
  for (auto& student : students) student.device->addObserver(counter);
  auto fetched = [&](std::size_t index) { return counter->fetches[students[index].device->identifier()]; };
  auto othersFetched = [&](std::size_t shownIndex) {
    int total = 0;
    for (std::size_t index = 0; index < students.size(); ++index)
      if (index != shownIndex) total += fetched(index);
    return total;
  };

  auto screens = window->screensViewModelWithSelectedClassMemberViewModel(memberOfDevice(2));
  ASSERT_EQ(screens->viewModels().size(), 8u);
  ASSERT_EQ(screens->selectedClassMembers().size(), 1u);
  EXPECT_EQ(screens->selectedClassMembers().front()->deviceIdentifier(), students[2].device->identifier());
  EXPECT_TRUE(screens->displaysNextButton());
  ASSERT_TRUE(waitWhileNotifying([&] { return fetched(2) >= 2; })) << "the shown screen keeps coming";
  EXPECT_EQ(othersFetched(2), 0);

  // Stepping on: the next student streams, the last one stops.
  const auto index = static_cast<std::size_t>(
      std::find(screens->classMembers().begin(), screens->classMembers().end(), memberOfDevice(6)->backingClassMember()) -
      screens->classMembers().begin());
  ASSERT_LT(index, 8u);
  screens->setSelectedIndex(index);
  const int before = fetched(2);
  ASSERT_TRUE(waitWhileNotifying([&] { return fetched(6) >= 2; }));
  EXPECT_LE(fetched(2), before + 1) << "at most the fetch already under way when it stopped";
  EXPECT_EQ(othersFetched(6) - fetched(2), 0);

  // A student who is no longer in the class: nothing streams.
  auto gone = window->screensViewModelWithSelectedClassMemberViewModel(nullptr);
  EXPECT_EQ(gone->selectedIndex(), LVMConcreteScreensViewModel::notFound);
  EXPECT_EQ(gone->selectedClassMembers().size(), 8u);
}

}  // namespace class_window_road_test
