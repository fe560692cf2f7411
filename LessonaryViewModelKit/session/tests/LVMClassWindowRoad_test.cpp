// A class window as the teacher uses it: the stand-in app opens it through
// the factory on this process's real daemon with eight simulated tablets,
// drives the toolbar as the view does (reads the items, selects them) on
// the manual clock, and answers the window's requests as the app would:
// it runs the chosen command's action through the window's progress sheet
// and, at End Class, asks before unread links go.

#include "LessonaryViewModelKit/catalog_inbox/inbox/LVMConcreteInboxItemViewModel.h"
#include "LessonaryViewModelKit/catalog_inbox/inbox/LVMConcreteInboxViewModel.h"
#include "LessonaryViewModelKit/classes/mentorix/LVMMentorixViewModel.h"
#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "LessonaryViewModelKit/session/screens/LVMConcreteScreensViewModel.h"
#include "LessonaryViewModelKit/session/shared_links/LVMConcreteSharedLinksViewModel.h"
#include "LessonaryViewModelKit/session/tests/LVMClassWindowTestSupport.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionWhiteboard.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "app/LSAWindowPrimitives.h"
#include "platform/lessonarykit/requests/LSKFetchScreenshotRequest.h"

namespace class_window_road_test {

using namespace lvm_class_window_test;

[[maybe_unused]] const bool kClassWindowRoadDaemonConfigured = mxk_configureTestDaemon();

// Counts the screenshot fetches each device is sent.
class FetchCounter : public LSKSimulatedDeviceObserver {
 public:
  void simulatedDeviceDidReceiveRequest(LSKSimulatedDevice& device, const KXTTaskRequest& request) override {
    if (dynamic_cast<const LSKFetchScreenshotRequest*>(&request)) ++fetches[device.identifier()];
  }
  std::map<std::string, int> fetches;
};

class LVMClassWindowRoadTest : public LVMClassWindowTest {};

TEST_F(LVMClassWindowRoadTest, TheToolbarFollowsTheSelectionAndLockFromItLocksEveryTablet) {
  openWindow(8);
  if (HasFatalFailure()) return;
  // No select mode: the commands act on the whole class.
  EXPECT_EQ(shown({C::Select, C::Done, C::Cancel, C::Lock, C::Unlock, C::Open, C::Share, C::ViewScreen, C::ResetPassword}),
            "Select:on Done:hidden Cancel:hidden Lock:on Unlock:hidden Open:on Share:off View Screen:hidden "
            "Reset Password:hidden ");
  ASSERT_TRUE(toolbar->rightItems().has_value());
  EXPECT_TRUE(hasTitle(*toolbar->rightItems(), "Lock"));
  EXPECT_FALSE(hasTitle(*toolbar->rightItems(), "Unlock"));
  EXPECT_FALSE(hasTitle(*toolbar->rightItems(), "Done"));

  // Select mode with nobody picked: nothing to lock, Done instead of Select.
  toolbar->item(C::Select)->select();
  ASSERT_TRUE(grid->isSelecting());
  EXPECT_EQ(shown({C::Select, C::Done, C::Cancel, C::Lock, C::Share, C::More}),
            "Select:hidden Done:on Cancel:hidden Lock:off Share:off More:on ");
  EXPECT_TRUE(hasTitle(*toolbar->rightItems(), "Done"));
  EXPECT_FALSE(hasTitle(*toolbar->rightItems(), "Select"));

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
  EXPECT_TRUE(hasTitle(*toolbar->rightItems(), "Unlock"));
  EXPECT_FALSE(hasTitle(*toolbar->rightItems(), "Lock"));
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
  openWindow(8);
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

// The Share button's counters and the links they count, bound as the
// toolbar binds to them, while two students share, the teacher reads one
// and takes that back: each key answers its getter, a read changes only
// the unread counts, and a counter is announced only when it moves.
TEST_F(LVMClassWindowRoadTest, TheShareCountersAndTheirLinksAnswerByKeyAndFollowEachShareAndRead) {
  openWindow(3);
  if (HasFatalFailure()) return;
  const auto counters = std::dynamic_pointer_cast<LVMConcreteSharedLinksViewModel>(window->sharedLinksViewModel());
  ASSERT_NE(counters, nullptr);
  const auto aggregator = counters->sharedLinkAggregator();
  const auto& inbox = window->inboxViewModel();
  auto undo = std::make_shared<PFUndoManager>();
  const auto share = [&](std::size_t student, const std::string& url, std::int64_t total) {
    ASSERT_EQ(students[student].device->shareURLWithTeacher(url, url), 1u);
    ASSERT_TRUE(waitWhileNotifying([&] { return counters->countOfAllSharedItems() == total; }));
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
  };
  const auto unreadBecomes = [&](std::int64_t unread) {
    ASSERT_TRUE(waitWhileNotifying([&] { return counters->countOfUnreadSharedItems() == unread; }));
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
  };
  const auto rowsBecome = [&](std::size_t rows) {
    ASSERT_TRUE(waitWhileNotifying([&] { return inbox->rows().size() == rows; }));
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
  };
  rowsBecome(0);
  // A link is shown to the daemon's inbox and to the member at their own
  // pace, so the links may be announced more than once per share.
  const std::set<std::string> linkKeys = {"sharedLinks"};
  const auto countersFigures = lvmCheckObservableKeys({
      "LVMConcreteSharedLinksViewModel",
      [&]() -> PFObservable& { return *counters; },
      LVMConcreteSharedLinksViewModel::observableKeys(),
      {
          {"countOfAllSharedItems", [&] { return PFValue(counters->countOfAllSharedItems()); }},
          {"countOfUnreadSharedItems", [&] { return PFValue(counters->countOfUnreadSharedItems()); }},
      },
      {
          {"a student shares a link", {}, [&] { share(0, "https://example.org/cells", 1); },
           {"countOfAllSharedItems", "countOfUnreadSharedItems"}},
          {"another student shares one", {}, [&] { share(2, "https://example.org/tides", 2); },
           {"countOfAllSharedItems", "countOfUnreadSharedItems"}},
          {"the teacher reads one in the inbox", {},
           [&] {
             rowsBecome(2);
             inbox->rows().front()->markReadWithUndoManager(undo);
             unreadBecomes(1);
           },
           {"countOfUnreadSharedItems"}},
          {"the teacher takes the read back", {},
           [&] {
             ASSERT_TRUE(undo->canUndo());
             undo->undo();
             unreadBecomes(2);
           },
           {"countOfUnreadSharedItems"}},
      },
  });
  EXPECT_EQ(countersFigures.keys, 2u);

  const auto aggregatorFigures = lvmCheckObservableKeys({
      "LVMSharedLinkAggregator",
      [&]() -> PFObservable& { return *aggregator; },
      LVMSharedLinkAggregator::observableKeys(),
      {
          {"classMembers", [&] { return lvm_observableValue(aggregator->classMembers()); }},
          {"sharedLinks", [&] { return lvm_observableValue(aggregator->sharedLinks()); }},
          {"unreadCount", [&] { return lvm_observableValue(aggregator->unreadCount()); }},
      },
      {
          {"a third link arrives", {},
           [&] { share(1, "https://example.org/orbits", 3); },
           {"unreadCount"}, {"classMembers"}, linkKeys},
          {"the teacher reads it", {},
           [&] {
             rowsBecome(3);
             for (const auto& row : inbox->rows())
               if (row->sharedLink()->displayName() == std::optional<std::string>("https://example.org/orbits"))
                 row->markReadWithUndoManager(undo);
             unreadBecomes(2);
           },
           {"unreadCount"}, {"sharedLinks", "classMembers"}},
      },
  });
  EXPECT_EQ(aggregator->sharedLinks().size(), 3u);
  EXPECT_EQ(aggregator->valueForKey("sharedLinks"), lvm_observableValue(aggregator->sharedLinks()))
      << "the links, not their number";
  EXPECT_EQ(aggregator->valueForKey("classMembers"), lvm_observableValue(aggregator->classMembers()));
  RecordProperty("observableKeys", static_cast<int>(countersFigures.keys + aggregatorFigures.keys));
}

TEST_F(LVMClassWindowRoadTest, TheScreensViewStreamsOnlyTheShownStudent) {
  openWindow(8);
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
  // Bound as the screens view binds to it: stepping announces the index and
  // the member shown, once each; stepping to where it is, nothing.
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteScreensViewModel",
      [&]() -> PFObservable& { return *screens; },
      LVMConcreteScreensViewModel::observableKeys(),
      {
          {"selectedIndex", [&] { return lvm_observableValue(screens->selectedIndex()); }},
          {"selectedClassMembers", [&] { return lvm_observableValue(screens->selectedClassMembers()); }},
      },
      {
          {"the teacher steps to the student",
           {"selectedIndex"},
           [&] { screens->setSelectedIndex(index); },
           {"selectedIndex", "selectedClassMembers"}},
          {"the teacher steps to the student shown", {}, [&] { screens->setSelectedIndex(index); }, {}},
      },
  });
  ASSERT_EQ(screens->selectedClassMembers().size(), 1u);
  EXPECT_EQ(screens->selectedClassMembers().front()->deviceIdentifier(), students[6].device->identifier());
  const int before = fetched(2);
  ASSERT_TRUE(waitWhileNotifying([&] { return fetched(6) >= 2; }));
  EXPECT_LE(fetched(2), before + 1) << "at most the fetch already under way when it stopped";
  EXPECT_EQ(othersFetched(6) - fetched(2), 0);

  // A student who is no longer in the class: nothing streams.
  auto gone = window->screensViewModelWithSelectedClassMemberViewModel(nullptr);
  EXPECT_EQ(gone->selectedIndex(), LVMConcreteScreensViewModel::notFound);
  EXPECT_EQ(gone->selectedClassMembers().size(), 8u);
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

// A class window whose view model the window alone holds goes two ways: the
// teacher closes it (its agenda window goes with the class), or the app
// quits with it open (every window leaves at once). Either way the class's
// whiteboard goes with the window, and it looks for the agenda window in a
// list that is whole.
TEST_F(LVMClassWindowRoadTest, AClassWindowThatGoesTakesItsWhiteboardWhetherClosedOrLeftOpenAtQuit) {
  openWindow(1);
  if (HasFatalFailure()) return;
  auto windows = app->windows();
  auto openKind = [&](LVMWindowKind kind) {
    windows->openWindowForBehavior(nullptr, LVMWindowOpenBehavior::default_);
    windows->openWindows().back()->setKind(std::move(kind));
    return windows->openWindows().back();
  };
  toolbar = nullptr;
  grid = nullptr;
  for (const bool quits : {false, true}) {
    SCOPED_TRACE(quits ? "the app quits" : "the teacher closes the class window");
    std::shared_ptr<LVMClassSessionViewModel> viewModel = std::exchange(window, nullptr);
    if (!viewModel) viewModel = whiteboard()->classSessionViewModelFactory()->makeClassSessionViewModelFor(courseIdentifier);
    std::weak_ptr<LVMClassSessionWhiteboard> classWhiteboard = viewModel->whiteboard();
    auto classWindow = openKind(LVMWindowKind{LVMWindowKind::ClassSession{std::move(viewModel)}});
    auto agendaWindow = openKind(LVMWindowKind{LVMWindowKind::AgendaDetail{nullptr}});
    ASSERT_FALSE(classWhiteboard.expired());
    if (quits) {
      classWindow = nullptr;
      agendaWindow = nullptr;
      windows->quit();
    } else {
      std::exchange(classWindow, nullptr)->close();
      EXPECT_EQ(agendaWindow->state(), LVMWindowState::closed) << "the agenda window went with the class";
    }
    EXPECT_TRUE(classWhiteboard.expired());
    EXPECT_TRUE(windows->openWindows().empty());
  }
}

// The window shows the teacher the home edits: the one record, not a copy
// taken when the window opened, in the window and in a second one of it.
TEST_F(LVMClassWindowRoadTest, TheWindowAndItsCopyShowTheTeacherTheHomeRenames) {
  auto catalog = daemon->courseCatalogController();
  auto record = std::make_shared<MXKStudent>(catalog->mentorixIdentifier().value_or("teacher"));
  record->setDisplayName(std::string("Grace Hopper"));
  record->setModifiable(true);
  catalog->upsertMentorix(record);
  openWindow(1);
  if (HasFatalFailure()) return;
  auto second = window->copy();
  for (const auto& shown : {window, second}) {
    ASSERT_NE(shown->mentorix(), nullptr);
    EXPECT_EQ(shown->mentorix(), whiteboard()->mentorixViewModel()) << "the home's teacher";
  }
  ASSERT_TRUE(waitWhileNotifying([&] { return window->mentorix()->mentorixName() == "Grace Hopper"; }));

  LVMMentorixEditorViewModel editor(whiteboard()->mentorixViewModel());
  editor.mutableMentorixViewModel()->updateMentorixName("Grace B. Hopper");
  editor.saveChangesAndFinish();
  ASSERT_TRUE(waitWhileNotifying([&] { return second->mentorix()->mentorixName() == "Grace B. Hopper"; }));
  EXPECT_EQ(window->mentorix()->mentorixName(), "Grace B. Hopper");
}

}  // namespace class_window_road_test
