// A class window's own commands and state, through the stand-in app on the
// real daemon with simulated tablets: the display settings kept with the
// class (applied once, every later change written back), the teacher's
// groups and Remove Students (from a group without asking, from the class
// after a confirmation), files dropped on a student or on a group's row,
// and the toolbar's rules for the class's kind of enrolment, the sidebar's
// editing and the compact layout.

#include <functional>
#include <map>
#include <set>

#include "LessonaryViewModelKit/catalog_inbox/open_app/LVMRecentApplicationStorage.h"
#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMContextMenuElementViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMContextMenuViewModel.h"
#include "LessonaryViewModelKit/members/groups/LVMConcreteGroupsViewModel.h"
#include "LessonaryViewModelKit/members/selection/LVMClassMemberSelectionController.h"
#include "LessonaryViewModelKit/session/actions/LVMConcreteOpenAppActionViewModel.h"
#include "LessonaryViewModelKit/session/actions/LVMConcreteUnassignDevicesActionViewModel.h"
#include "LessonaryViewModelKit/session/alerts/LVMConcreteUnenrollAlertsViewModel.h"
#include "LessonaryViewModelKit/session/pipeline/LVMCollectionViewStatePipeline.h"
#include "LessonaryViewModelKit/session/sidebar/LVMClassSessionSidebarViewModel.h"
#include "LessonaryViewModelKit/session/pipeline/LVMCourseAuxiliaryInfoController.h"
#include "LessonaryViewModelKit/session/shared_links/LVMConcreteSharedLinksViewModel.h"
#include "LessonaryViewModelKit/session/tests/LVMClassWindowTestSupport.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionWhiteboard.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/apps_sharing/MXKBatchShareTaskOperation.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/primitives/MXKColor.h"
#include "MentorixKit/core/graphics/MXKZoomableCollectionViewState.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/foundation/PFLogger.h"
#include "platform/lessonarykit/requests/LSKSetBeamcastRouteRequest.h"
#include "platform/lessonarykit/requests/LSKSetRequestingUnenrollmentFromControlGroupRequest.h"

namespace class_window_commands_test {

using namespace lvm_class_window_test;

[[maybe_unused]] const bool kClassWindowCommandsDaemonConfigured = mxk_configureTestDaemon();

// The menu bar: counts its rebuilds.
class CountingMenuBar : public LVMSystemMenuViewModel {
 public:
  void addDelegate(const std::shared_ptr<LVMSystemMenuViewModelDelegate>&) override {}
  void setNeedsRebuild() override { ++rebuilds; }
  int rebuilds = 0;
};

class LVMClassWindowCommandsTest : public LVMClassWindowTest {
 protected:
  std::size_t updatesSent() const {
    const auto records = log.records();
    return static_cast<std::size_t>(std::count_if(records.begin(), records.end(), [](const PFLogRecord& record) {
      return record.message.find("enqueued operation MXKUpdateCourseAuxiliaryInfoRequest") != std::string::npos;
    }));
  }
  std::optional<std::int64_t> storedMode() const {
    auto info = daemon->courseCatalogController()->auxiliaryInfoForCourseWithIdentifier(*courseIdentifier);
    return info ? info->classMemberDisplayMode().integerValue() : std::nullopt;
  }

  // The teacher makes a group of the first tablet's student, typing its
  // name as the sidebar's New Group asks; the grid shows it.
  void makeGroupOfTheFirstStudent(const std::string& name) {
    presenter->typedText = name;
    window->createNewGroup();
    ASSERT_TRUE(waitWhileNotifying([&] { return grid->isSelecting(); })) << "editing the new group";
    cellOfDevice(0)->toggleSelection();
    toolbar->item(C::Done)->select();
    ASSERT_TRUE(waitWhileNotifying([&] { return window->existingGroupNames().contains(name); }));
  }

  // The Open App sheet as the app opens it from the toolbar for the first
  // tablet, once its apps are listed and the first row is chosen.
  std::shared_ptr<LVMConcreteOpenAppActionViewModel> openAppSheetOfTheFirstTablet() {
    const auto& selection = window->selectionController();
    toolbar->item(C::Select)->select();
    cellOfDevice(0)->toggleSelection();
    EXPECT_TRUE(waitWhileNotifying([&] { return selection->selectionContainsLocalMember(); }));
    const bool offered = waitWhileNotifying([&] {
      const auto& item = toolbar->item(C::Open);
      return !item->isHidden() && item->isEnabled();
    });
    EXPECT_TRUE(offered) << "Open is offered for the tablet";
    if (!offered) return nullptr;
    // The teacher's recent apps live in the user defaults, which outlast a
    // test: one an earlier test opened would head the picker in a section
    // of its own.
    LVMRecentApplicationStorage().setDescriptors({});
    toolbar->item(C::Open)->select();
    auto open = presenter->openApp;
    EXPECT_NE(open, nullptr) << "the app opens the sheet from the Open command";
    if (!open) return nullptr;
    EXPECT_EQ(open->classMembers().size(), 1u);
    // The tablet's apps, the first row chosen as they come.
    EXPECT_TRUE(waitWhileNotifying([&] { return open->applicationsDataSource()->numberOfItemsForSection(0) > 1; }));
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
    EXPECT_TRUE(open->isFinishButtonEnabled());
    return open;
  }

  PFLogCapture log{PFLogLevel::Info};
};

TEST_F(LVMClassWindowCommandsTest, TheStoredDisplayModeIsAppliedOnceAndLaterChangesAreKeptWithTheClass) {
  openWindow(2);
  if (HasFatalFailure()) return;
  const auto& pipeline = window->collectionViewStatePipeline();
  ASSERT_TRUE(waitWhileNotifying([&] { return pipeline->hasLoadedInitialState(); }));
  EXPECT_EQ(window->displayMode(), 0u) << "a class with nothing stored shows student images";

  // Screens from the toolbar: shown here and kept by the daemon; the same
  // mode again sends nothing.
  ASSERT_TRUE(toolbar->canPerformToolbarItem(toolbar->item(C::Students))) << "student images show the Students item";
  toolbar->item(C::Students)->select();
  EXPECT_EQ(window->displayMode(), 2u);
  EXPECT_EQ(grid->displayMode(), 2u);
  ASSERT_TRUE(waitWhileNotifying([&] { return storedMode() == 2; }));
  const auto sent = updatesSent();
  window->setDisplayMode(2);
  ASSERT_TRUE(waitWhileNotifying([&] { return true; }));
  EXPECT_EQ(updatesSent(), sent);
  EXPECT_TRUE(toolbar->isElementWithActionCheckmarked("viewAsScreens"));
  EXPECT_FALSE(toolbar->isElementWithActionCheckmarked("viewAsStudents"));

  // Another window of the class starts in the stored mode; a later change
  // made in the first reaches it as a refetch that it does not apply.
  auto otherSelection = LVMClassMemberSelectionController::initWithSessionControllerObservesSelection(window->classSessionController());
  auto other = LVMCollectionViewStatePipeline::initWithSelectionControllerDaemonProxy(otherSelection, whiteboard()->daemonProxy());
  ASSERT_TRUE(waitWhileNotifying([&] { return other->hasLoadedInitialState(); }));
  EXPECT_EQ(other->displayMode(), 2u);
  ASSERT_TRUE(toolbar->canPerformToolbarItem(toolbar->item(C::Screens)));
  ASSERT_TRUE(toolbar->item(C::Students)->isHidden());
  toolbar->item(C::Screens)->select();
  ASSERT_TRUE(waitWhileNotifying([&] {
    const auto& info = other->auxiliaryInfoController()->auxiliaryInfo();
    return info && info->classMemberDisplayMode().integerValue() == 0;
  }));
  EXPECT_EQ(storedMode(), 0);
  EXPECT_EQ(other->displayMode(), 2u) << "loaded once: the refetch is not applied";

  // Zoom: an equal state sends nothing, a new one is kept.
  const auto before = updatesSent();
  pipeline->setZoomState(pipeline->zoomState());
  auto zoomed = std::make_shared<MXKZoomableCollectionViewState>(PFValue(1.5), PFValue(40.0));
  pipeline->setZoomState(zoomed);
  pipeline->setZoomState(std::make_shared<MXKZoomableCollectionViewState>(PFValue(1.5), PFValue(40.0)));
  ASSERT_TRUE(waitWhileNotifying([&] {
    auto info = daemon->courseCatalogController()->auxiliaryInfoForCourseWithIdentifier(*courseIdentifier);
    return info && info->classMemberCollectionViewZoomState() && info->classMemberCollectionViewZoomState()->isEqual(*zoomed);
  }));
  EXPECT_EQ(updatesSent(), before + 1);
}

// A second window's grid state, bound as its grid binds to it, from its
// creation on a class whose screens mode the daemon keeps: the stored state
// arriving is announced once with the mode it brings, the mode follows the
// window's own changes once each and a repeat not at all, and the info
// controller's key answers each fetch.
TEST_F(LVMClassWindowCommandsTest, TheGridStateAndTheStoredInfoAnswerByKeyAndFollowTheDaemon) {
  openWindow(2);
  if (HasFatalFailure()) return;
  window->setDisplayMode(2);
  ASSERT_TRUE(waitWhileNotifying([&] { return storedMode() == 2; }));
  auto selection = LVMClassMemberSelectionController::initWithSessionControllerObservesSelection(window->classSessionController());
  auto pipeline = LVMCollectionViewStatePipeline::initWithSelectionControllerDaemonProxy(selection, whiteboard()->daemonProxy());
  ASSERT_FALSE(pipeline->hasLoadedInitialState()) << "the stored state comes from the daemon, later";
  ASSERT_EQ(pipeline->displayMode(), 0u);
  const auto pipelineFigures = lvmCheckObservableKeys({
      "LVMCollectionViewStatePipeline",
      [&]() -> PFObservable& { return *pipeline; },
      LVMCollectionViewStatePipeline::observableKeys(),
      {
          {"hasLoadedInitialState", [&] { return PFValue(pipeline->hasLoadedInitialState()); }},
          {"displayMode", [&] { return lvm_observableValue(pipeline->displayMode()); }},
      },
      {
          {"the stored state arrives", {"selectionController.displayMode"},
           [&] {
             ASSERT_TRUE(waitWhileNotifying([&] { return pipeline->hasLoadedInitialState(); }));
             ASSERT_EQ(pipeline->displayMode(), 2u);
           },
           {"hasLoadedInitialState", "displayMode"}},
          {"the window shows student images", {"selectionController.displayMode"},
           [&] {
             pipeline->updateDisplayMode(0);
             ASSERT_TRUE(waitWhileNotifying([&] { return storedMode() == 0; }));
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           // The daemon's new info comes back and is not applied.
           {"displayMode"}},
          {"the same mode again", {}, [&] { pipeline->updateDisplayMode(0); }, {}},
          {"its selection controller switches to screens", {"selectionController.displayMode"},
           [&] { selection->setDisplayMode(2); }, {"displayMode"}},
      },
  });
  EXPECT_EQ(selection->displayMode(), 2u);

  const auto controller = pipeline->auxiliaryInfoController();
  const auto storedIs = [&](std::int64_t mode) {
    const auto& info = controller->auxiliaryInfo();
    return info && info->classMemberDisplayMode().integerValue() == mode;
  };
  const auto controllerFigures = lvmCheckObservableKeys({
      "LVMCourseAuxiliaryInfoController",
      [&]() -> PFObservable& { return *controller; },
      LVMCourseAuxiliaryInfoController::observableKeys(),
      {
          {"auxiliaryInfo", [&] { return lvm_observableValue(controller->auxiliaryInfo()); }},
      },
      {
          // Each change the daemon announces is fetched again.
          {"the first window shows student images, then screens", {},
           [&] {
             window->setDisplayMode(0);
             window->setDisplayMode(2);
             ASSERT_TRUE(waitWhileNotifying([&] { return storedIs(2); }));
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           {}, {}, {"auxiliaryInfo"}},
      },
  });
  EXPECT_EQ(pipeline->displayMode(), 2u) << "loaded once";
  RecordProperty("observableKeys", static_cast<int>(pipelineFigures.keys + controllerFigures.keys));
}

// The Open App sheet as the app opens it from the window's toolbar, bound
// as its view binds to it: the rows arrive from the chosen tablet, the
// teacher picks, searches and turns on the lock, and the lock switch is
// enabled only while the selection holds a student in the room.
TEST_F(LVMClassWindowCommandsTest, TheOpenAppSheetsKeysFollowItsAppsTheTeachersChoicesAndTheSelection) {
  openWindow(2);
  if (HasFatalFailure()) return;
  const auto& selection = window->selectionController();
  const auto open = openAppSheetOfTheFirstTablet();
  ASSERT_NE(open, nullptr);
  const auto togglesTo = [&](bool local) {
    cellOfDevice(0)->toggleSelection();
    ASSERT_TRUE(waitWhileNotifying([&] { return selection->selectionContainsLocalMember() == local; }));
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
  };
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteOpenAppActionViewModel",
      [&]() -> PFObservable& { return *open; },
      LVMConcreteOpenAppActionViewModel::observableKeys(),
      {
          {"applicationsDataSource", [&] { return lvm_observableValue(open->applicationsDataSource()); }},
          {"selectedIndexPath",
           [&] {
             if (!open->selectedIndexPath()) return PFValue();
             PFValue::Array indexes;
             for (const auto index : open->selectedIndexPath()->indexes()) indexes.push_back(PFValue(index));
             return PFValue(std::move(indexes));
           }},
          {"searchTerm", [&] { return PFValue(open->searchTerm()); }},
          {"lockInApp", [&] { return PFValue(open->lockInApp()); }},
          {"finishButtonEnabled", [&] { return PFValue(open->isFinishButtonEnabled()); }},
          {"isLockInAppEnabled", [&] { return PFValue(open->isLockInAppEnabled()); }},
      },
      {
          {"the teacher picks the second row", {}, [&] { open->setSelectedIndexPath(PFIndexPath({0, 1})); },
           {"selectedIndexPath"}},
          {"the teacher searches for nothing there", {}, [&] { open->setSearchTerm("zzz"); },
           {"searchTerm", "applicationsDataSource", "selectedIndexPath", "finishButtonEnabled"}},
          {"the teacher clears the search", {}, [&] { open->setSearchTerm(""); },
           {"searchTerm", "applicationsDataSource"}, {"selectedIndexPath", "finishButtonEnabled"}},
          {"the teacher turns on the lock", {}, [&] { open->setLockInApp(true); }, {"lockInApp"}},
          {"the same lock again", {}, [&] { open->setLockInApp(true); }, {}},
          {"the teacher leaves the student out of the selection",
           {"selectionBasedPropertyProvider.selectionContainsLocalMember"}, [&] { togglesTo(false); },
           {"isLockInAppEnabled"}},
          {"and takes the student in again", {"selectionBasedPropertyProvider.selectionContainsLocalMember"},
           [&] { togglesTo(true); }, {"isLockInAppEnabled"}},
      },
  });
  EXPECT_TRUE(open->isLockInAppEnabled());
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

// The buttons every action sheet has, bound through the sheets the app
// makes: a sheet with keys of its own (Open App, from the toolbar) still
// answers the base's, and a sheet whose buttons are always on (unassigning
// devices) answers them on by key too.
TEST_F(LVMClassWindowCommandsTest, EveryActionSheetAnswersItsButtonsByKeyAndAnnouncesTheirChanges) {
  openWindow(2);
  if (HasFatalFailure()) return;
  const auto open = openAppSheetOfTheFirstTablet();
  ASSERT_NE(open, nullptr);
  const auto buttonsOf = [](const LVMConcreteActionViewModel& action) {
    return std::vector<LVMKeyGetter>{
        {"finishButtonEnabled", [&action] { return PFValue(action.isFinishButtonEnabled()); }},
        {"cancelButtonEnabled", [&action] { return PFValue(action.isCancelButtonEnabled()); }},
    };
  };
  const auto openFigures = lvmCheckObservableKeys({
      "LVMConcreteActionViewModel (Open App)",
      [&]() -> PFObservable& { return *open; },
      LVMConcreteActionViewModel::observableKeys(),
      buttonsOf(*open),
      {
          {"the teacher searches for nothing there", {}, [&] { open->setSearchTerm("zzz"); }, {"finishButtonEnabled"}},
          {"the sheet turns its cancel button on", {}, [&] { open->setCancelButtonEnabled(true); },
           {"cancelButtonEnabled"}},
          {"and on again", {}, [&] { open->setCancelButtonEnabled(true); }, {}},
          {"and off", {}, [&] { open->setCancelButtonEnabled(false); }, {"cancelButtonEnabled"}},
      },
  });
  EXPECT_FALSE(open->isFinishButtonEnabled()) << "no app left to open";
  LVMConcreteUnassignDevicesActionViewModel unassign(window->course(), window->classMembersForCurrentSelection());
  ASSERT_TRUE(unassign.isFinishButtonEnabled() && unassign.isCancelButtonEnabled());
  const auto unassignFigures = lvmCheckObservableKeys({
      "LVMConcreteActionViewModel (Unassign)",
      [&]() -> PFObservable& { return unassign; },
      LVMConcreteActionViewModel::observableKeys(),
      buttonsOf(unassign),
      {},
  });
  RecordProperty("observableKeys", static_cast<int>(openFigures.keys + unassignFigures.keys));
}

// The window's queue of requests to leave the class, bound as the app's
// alert presenter binds to it: a student asking on the tablet adds one
// alert, the teacher keeping the student takes it away, once each.
TEST_F(LVMClassWindowCommandsTest, TheLeaveRequestQueueAnswersByKeyAndFollowsAnAskAndTheTeachersKeep) {
  openWindow(2);
  if (HasFatalFailure()) return;
  const auto alerts = window->unenrollAlertsViewModel();
  ASSERT_NE(alerts, nullptr);
  ASSERT_TRUE(alerts->alertViewModels().empty());
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteUnenrollAlertsViewModel",
      [&]() -> PFObservable& { return *alerts; },
      LVMConcreteUnenrollAlertsViewModel::observableKeys(),
      {{"alertViewModels", [&] { return lvm_observableValue(alerts->alertViewModels()); }}},
      {
          {"a student asks on the tablet to leave", {},
           [&] {
             LSKSetRequestingUnenrollmentFromControlGroupRequest ask;
             ask.setGroupIdentifier(courseIdentifier);
             ask.setRequestingUnenroll(true);
             ASSERT_TRUE(students[1].device->state().performRequest(ask).has_value());
             ASSERT_TRUE(waitWhileNotifying([&] { return alerts->alertViewModels().size() == 1; }));
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           {"alertViewModels"}},
          {"the teacher keeps the student", {},
           [&] {
             alerts->alertViewModels().front()->deny();
             ASSERT_TRUE(waitWhileNotifying([&] { return !students[1].device->state().device().isRequestingUnenroll(); }));
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           {"alertViewModels"}},
      },
  });
  EXPECT_TRUE(alerts->alertViewModels().empty()) << "no second alert for the request the teacher answered";
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

TEST_F(LVMClassWindowCommandsTest, RemovingStudentsLeavesATeacherGroupAtOnceAndTheClassOnlyAfterConfirming) {
  openWindow(3, 2);
  if (HasFatalFailure()) return;
  ASSERT_EQ(window->studentAddType(), 2);
  const auto& groups = window->groups();
  const auto everyone = groups->allStudentsGroupViewModel();

  // A new group: the prompt's name, then its members picked in the grid.
  presenter->typedText = "Lab";
  window->createNewGroup();
  ASSERT_EQ(presenter->prompts.size(), 1u);
  EXPECT_EQ(presenter->prompts[0]->title(), "New Group");
  ASSERT_TRUE(waitWhileNotifying([&] { return grid->isSelecting() && grid->isCancelable(); })) << "editing the new group";
  EXPECT_EQ(groups->selectedViewModel()->groupName(), "Lab");
  EXPECT_EQ(shown({C::Cancel, C::Done, C::Select}), "Cancel:on Done:on Select:hidden ");
  cellOfDevice(0)->toggleSelection();
  cellOfDevice(1)->toggleSelection();
  toolbar->item(C::Done)->select();
  ASSERT_TRUE(waitWhileNotifying([&] { return groups->selectedViewModel()->classMemberViewModels().size() == 2; }));
  ASSERT_TRUE(waitWhileNotifying([&] { return grid->classMemberCount() == 2; })) << "the grid shows the group";
  const auto lab = groups->selectedViewModel();
  EXPECT_TRUE(lab->isModifiable());

  // From the teacher's group: the student leaves it, not the class.
  toolbar->item(C::Select)->select();
  cellOfDevice(0)->toggleSelection();
  ASSERT_TRUE(waitWhileNotifying([&] { return window->classMembersForCurrentSelection().size() == 1; }));
  ASSERT_EQ(window->selectedClassMembers().size(), 1u) << "the list follows the group's new members";
  ASSERT_TRUE(toolbar->canPerformToolbarItem(toolbar->item(C::RemoveStudents)));
  toolbar->item(C::RemoveStudents)->select();
  EXPECT_TRUE(presenter->destructiveAlerts.empty()) << "no question for leaving a group";
  ASSERT_TRUE(waitWhileNotifying([&] { return lab->classMemberViewModels().size() == 1; }));
  EXPECT_EQ(window->classSessionController()->classMembers().size(), 3u);
  toolbar->item(C::Cancel)->select();

  // From the whole class: asked first, then the student is gone.
  groups->setSelectedViewModel(everyone);
  ASSERT_TRUE(waitWhileNotifying([&] { return grid->classMemberCount() == 3; }));
  toolbar->item(C::Select)->select();
  cellOfDevice(2)->toggleSelection();
  ASSERT_TRUE(waitWhileNotifying([&] { return window->classMembersForCurrentSelection().size() == 1; }));
  ASSERT_TRUE(toolbar->canPerformSystemMenuAction("removeStudent"));
  toolbar->performSystemMenuAction("removeStudent");
  ASSERT_EQ(presenter->destructiveAlerts.size(), 1u);
  EXPECT_EQ(presenter->destructiveAlerts[0]->title(), "Remove " + memberOfDevice(2)->fullName().value_or("?"));
  EXPECT_EQ(window->classSessionController()->classMembers().size(), 3u) << "nothing happens before the answer";
  presenter->destructiveAlerts[0]->userDidConfirmAction();
  ASSERT_TRUE(waitWhileNotifying([&] { return window->classSessionController()->classMembers().size() == 2; }));
  EXPECT_TRUE(presenter->errorAlerts.empty());
  EXPECT_EQ(window->classMembers().size(), 2u);
}

TEST_F(LVMClassWindowCommandsTest, TheToolbarFollowsTheEnrolmentKindTheSidebarsEditingAndTheLayout) {
  openWindow(2);
  if (HasFatalFailure()) return;
  // One toolbar per kind of enrolment over the same grid: 0 none, 1 PIN
  // invitations, 2 the school roster.
  struct Row {
    std::int64_t studentAddType;
    const char* shown;
    std::optional<std::string> inviteMenuTitle;
  };
  const Row rows[] = {
      {0, "Invite Students:hidden Add Students:hidden Remove Students:hidden ", "Add Students"},
      {1, "Invite Students:on Add Students:hidden Remove Students:on ", std::nullopt},
      {2, "Invite Students:hidden Add Students:on Remove Students:on ", "Add Students"},
  };
  auto menuBar = std::make_shared<CountingMenuBar>();
  for (const auto& row : rows) {
    auto bar = Toolbar::
        viewModelWithStudentAddTypeIsRemoteConnectableSelectionStateProviderSharedLinksViewModelSystemMenuViewModelGroupsViewModel(
            row.studentAddType, false, grid, window->sharedLinksViewModel(), menuBar, window->groups());
    SCOPED_TRACE(row.studentAddType);
    EXPECT_EQ(shownOn(*bar, {C::InviteStudents, C::AddStudents, C::RemoveStudents}), row.shown);
    EXPECT_TRUE(bar->item(C::Connect)->isHidden() && bar->item(C::Disconnect)->isHidden()) << "not remote-connectable";
    EXPECT_EQ(bar->systemMenuViewModelCustomTitleForElementWithAction(*menuBar, "invite"),
              row.inviteMenuTitle);
    if (row.studentAddType == 1) {
      EXPECT_TRUE(bar->item(C::Logout)->isHidden()) << "PIN classes have no shared tablets";
    }
  }

  // While the sidebar edits groups, the commands on students wait.
  window->classSessionSidebarViewModelDidBeginEditingWithViewModel(*window->sidebarViewModel());
  EXPECT_EQ(shown({C::Open, C::Navigate, C::Hide, C::Lock, C::Mute, C::Share, C::EndClass}),
            "Open:off Navigate:off Hide:off Lock:off Mute:off Share:off End Class:on ");
  window->classSessionSidebarViewModelDidEndEditingWithViewModel(*window->sidebarViewModel());
  EXPECT_EQ(shown({C::Open, C::Lock}), "Open:on Lock:on ");

  // Regular layout: More opens a menu of four sections, End Class last and
  // destructive. Compact: no menu; More hands the app every item instead.
  const auto& more = toolbar->moreItem();
  ASSERT_EQ(toolbar->moreMenuActions().size(), 4u);
  ASSERT_NE(more->menu(), nullptr);
  const auto& sections = more->menu()->elements();
  ASSERT_FALSE(sections.empty()) << "the menu keeps the sections that have entries";
  ASSERT_EQ(sections.back().size(), 1u);
  EXPECT_EQ(sections.back()[0]->title(), "End Class");
  EXPECT_TRUE(sections.back()[0]->isDestructive());
  window->updateWithIsCompact(true);
  EXPECT_EQ(more->menu(), nullptr);
  EXPECT_TRUE(hasTitle(toolbar->moreMenuActions()[2], "Lock")) << "the compact menu carries the hidden bar's commands";
}

TEST_F(LVMClassWindowCommandsTest, InviteStudentsHandsTheAppTheClassesOwnInviteSheet) {
  openWindow(1, 1);
  if (HasFatalFailure()) return;
  ASSERT_FALSE(toolbar->item(C::InviteStudents)->isHidden());
  window->selectAddStudentsButton();
  window->inviteStudents();
  ASSERT_EQ(presenter->inviteProviders.size(), 2u);
  const auto& provider = presenter->inviteProviders[0];
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(provider, window->whiteboard()->inviteStudentsViewModelProvider()) << "the class's one broadcast";
  EXPECT_EQ(presenter->inviteProviders[1], provider);
}

TEST_F(LVMClassWindowCommandsTest, AnEmptyRosterClassOffersToAddStudentsAndNothingToActOn) {
  openWindow(0, 2);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitWhileNotifying([&] { return window->studentAddType() == 2; }));
  EXPECT_EQ(shown({C::Select, C::RemoveStudents, C::AddStudents, C::InviteStudents}),
            "Select:off Remove Students:off Add Students:on Invite Students:hidden ");
  EXPECT_FALSE(toolbar->item(C::Students)->isEnabled());
  EXPECT_FALSE(toolbar->item(C::Screens)->isEnabled());
  EXPECT_EQ(window->addStudentsButtonTitle(), "Add Students");
  EXPECT_EQ(window->displaysAddStudentsButton(), window->isModifiable()) << "only a class the teacher may change";
  EXPECT_NE(window->addStudentsViewModelProvider(), nullptr) << "roster classes prepare their picker";
  // Select mode keeps Select usable however few students there are.
  toolbar->item(C::Select)->select();
  EXPECT_TRUE(grid->isSelecting());
  EXPECT_FALSE(window->displaysAddStudentsButton()) << "not while selecting";
}

TEST(LVMClassWindowRemovalErrorTest, AFailedRemovalNamesOneStudentOrSeveralAndGivesTheReason) {
  auto error = MXKErrorWithCodeAndUserInfo(4, nullptr);
  for (const auto& [count, title] : {std::pair<std::size_t, std::string>{1, "Failed to Remove Student"},
                                     {2, "Failed to Remove Students"}, {0, "Failed to Remove Students"}}) {
    auto alert = Window::errrorAlertForFailingToDeleteClassMembersWithErrorMemberCount(error, count);
    EXPECT_EQ(alert->title(), title) << count;
    EXPECT_EQ(alert->subtitle(), MXKPlatformLocalizedErrorDescription(error));
    EXPECT_FALSE(alert->subtitle().empty());
  }
}

TEST_F(LVMClassWindowCommandsTest, FilesDroppedOnAGroupsSidebarRowAreSharedWithThatGroupsStudents) {
  openWindow(3, 2);
  if (HasFatalFailure()) return;
  const auto& groups = window->groups();
  presenter->typedText = "Lab";
  window->createNewGroup();
  ASSERT_TRUE(waitWhileNotifying([&] { return grid->isSelecting(); })) << "editing the new group";
  cellOfDevice(0)->toggleSelection();
  cellOfDevice(2)->toggleSelection();
  toolbar->item(C::Done)->select();
  ASSERT_TRUE(waitWhileNotifying([&] { return groups->selectedViewModel()->classMemberViewModels().size() == 2; }));
  const auto lab = groups->selectedViewModel();
  LVMSidebarGroupRowRef row;
  ASSERT_TRUE(waitWhileNotifying([&] {
    for (const auto& section : window->sidebarViewModel()->groupsListViewModel()->sections())
      for (const auto& item : section->groupItems())
        if (item->groupViewModel() == lab) row = item;
    return row != nullptr;
  })) << "the group's row in the sidebar";

  // The drop reaches the window through the list and the sidebar; the app is
  // handed one share for the group's students only, with the dropped file.
  const auto file = PFURL::fileURLWithPath("/tmp/cells.pdf");
  row->shareURLs({file.absoluteString()});
  ASSERT_EQ(presenter->groupShares.size(), 1u);
  EXPECT_EQ(presenter->groupShares[0].second, lab->studentGroup());
  auto batch = std::dynamic_pointer_cast<MXKBatchShareTaskOperation>(presenter->groupShares[0].first);
  ASSERT_NE(batch, nullptr);
  auto share = std::dynamic_pointer_cast<MXKShareRequest>(batch->shareOperation()->request());
  ASSERT_NE(share, nullptr);
  EXPECT_EQ(share->urls(), std::optional<std::vector<PFURL>>(std::vector<PFURL>{file}));
  std::set<std::string> targets, expected;
  for (const auto& tracking : batch->remoteTaskOperations())
    if (auto track = std::dynamic_pointer_cast<MXKTrackShareRequest>(tracking->request()))
      targets.insert(track->studentDevicePairIdentifier()->stringValue());
  for (std::size_t device : {0u, 2u})
    expected.insert(memberOfDevice(device)->backingClassMember()->studentDevicePairIdentifier()->stringValue());
  EXPECT_EQ(targets, expected);
  EXPECT_TRUE(presenter->shares.empty()) << "no student's own share";

  // A drop that brings no file says so and shares nothing.
  row->shareURLs({});
  ASSERT_EQ(presenter->errorAlerts.size(), 1u);
  EXPECT_EQ(presenter->errorAlerts[0]->title(), "Action Failed");
  EXPECT_EQ(presenter->groupShares.size(), 1u);
}

// Records the cast routes a device is told to take.
class RouteRecorder : public LSKSimulatedDeviceObserver {
 public:
  void simulatedDeviceDidReceiveRequest(LSKSimulatedDevice& device, const KXTTaskRequest& request) override {
    if (auto* set = dynamic_cast<const LSKSetBeamcastRouteRequest*>(&request)) routes.emplace_back(device.identifier(), set->routeUID());
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> routes;
};

TEST_F(LVMClassWindowCommandsTest, DroppedFilesAndStopBeamcastReachOnlyTheirStudent) {
  openWindow(2);
  if (HasFatalFailure()) return;
  const auto member = memberOfDevice(1)->backingClassMember();

  // Files dropped on a tile: the app runs the share for that student; a drop
  // that brings no file says so.
  window->classMemberGridViewModelWantsShareURLsToClassMember(*grid, {PFURL::fileURLWithPath("/tmp/cells.pdf")},
                                                              memberOfDevice(1));
  ASSERT_EQ(presenter->shares.size(), 1u);
  EXPECT_NE(presenter->shares[0].first, nullptr);
  EXPECT_EQ(presenter->shares[0].second, member);
  window->classMemberGridViewModelWantsShareURLsToClassMember(*grid, {}, memberOfDevice(1));
  ASSERT_EQ(presenter->errorAlerts.size(), 1u);
  EXPECT_EQ(presenter->errorAlerts[0]->title(), "Action Failed");
  EXPECT_EQ(presenter->shares.size(), 1u);

  // Stop Beamcast (it shows while the one selected student casts; starting
  // a cast is the casting sheet's) for that student: the device is told to
  // take no route; the other hears nothing.
  auto recorder = std::make_shared<RouteRecorder>();
  for (auto& student : students) student.device->addObserver(recorder);
  toolbar->item(C::Select)->select();
  cellOfDevice(1)->toggleSelection();
  ASSERT_TRUE(waitWhileNotifying([&] { return window->classMembersForCurrentSelection().size() == 1; }));
  EXPECT_TRUE(toolbar->item(C::StopBeamcast)->isHidden()) << "the student does not cast";
  window->classSessionNavigationToolbarViewModelDidSelectStopBeamcast(*toolbar);
  ASSERT_TRUE(waitWhileNotifying([&] { return !recorder->routes.empty(); }));
  ASSERT_EQ(recorder->routes.size(), 1u);
  EXPECT_EQ(recorder->routes[0].first, students[1].device->identifier());
  EXPECT_EQ(recorder->routes[0].second, std::nullopt);
}

// The toolbar bound as the window's toolbar binds to it: the items shown on
// each side answer by key with the items themselves and are told when the
// display mode or the sidebar's editing changes them (the items' flags may
// move in steps), and the other side stays silent; the title is the name of
// the group shown and follows the group and its name.
TEST_F(LVMClassWindowCommandsTest, TheToolbarsKeysAnswerAndFollowTheLayoutTheSidebarAndTheGroupShown) {
  openWindow(2);
  if (HasFatalFailure()) return;
  const auto& groups = window->groups();
  const auto everyone = groups->allStudentsGroupViewModel();
  makeGroupOfTheFirstStudent("Lab");
  if (HasFatalFailure()) return;
  ASSERT_EQ(toolbar->title(), "Lab");
  const auto figures = lvmCheckObservableKeys({
      "LVMClassSessionNavigationToolbarViewModel",
      [&]() -> PFObservable& { return *toolbar; },
      Toolbar::observableKeys(),
      {
          {"leftItems", [&] { return lvm_observableValue(toolbar->leftItems()); }},
          {"rightItems", [&] { return lvm_observableValue(toolbar->rightItems()); }},
          {"shownGroupViewModel", [&] { return lvm_observableValue(groups->selectedViewModel()); }},
          {"title", [&] { return PFValue(toolbar->title().value_or("")); }},
      },
      {
          {"the teacher types another name for the group shown",
           {"shownGroupViewModel.groupName"},
           [&] { groups->selectedViewModel()->setGroupName("Lab bench"); },
           {"title"}},
          {"the teacher shows the whole class",
           {"groups.selectedViewModel"},
           [&] {
             groups->setSelectedViewModel(everyone);
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           {"shownGroupViewModel", "title"},
           {"leftItems", "rightItems"}},
          // Of the two display-mode buttons only the other mode's shows.
          {"the teacher shows the screens", {}, [&] { toolbar->item(C::Students)->select(); }, {}, {}, {"rightItems"}},
          {"the teacher shows the students again",
           {},
           [&] { toolbar->item(C::Screens)->select(); },
           {},
           {},
           {"rightItems"}},
          {"the window's size class changes",
           {},
           [&] { window->updateWithIsCompact(true); },
           {},
           {"leftItems", "rightItems"}},
          {"the sidebar begins editing groups",
           {},
           [&] { window->classSessionSidebarViewModelDidBeginEditingWithViewModel(*window->sidebarViewModel()); },
           {},
           {"leftItems", "rightItems"}},
      },
  });
  EXPECT_EQ(toolbar->valueForKey(LVMNavigationToolbarRightItemsKey), lvm_observableValue(toolbar->rightItems()))
      << "the items, not their number";
  EXPECT_EQ(toolbar->valueForKey(LVMNavigationToolbarTitleKey), PFValue(everyone->groupName()));
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

}  // namespace class_window_commands_test

namespace class_window_commands_test {

TEST_F(LVMClassWindowCommandsTest, TheWindowsKeysAnswerAndFollowTheCourseTheGroupShownAndItsName) {
  openWindow(2, 1);
  if (HasFatalFailure()) return;
  const auto& groups = window->groups();
  const auto everyone = groups->allStudentsGroupViewModel();
  // A group of the teacher's, shown in the grid.
  makeGroupOfTheFirstStudent("Lab");
  if (HasFatalFailure()) return;
  ASSERT_EQ(window->selectedGroupName(), "Lab");

  // The daemon's course, changed as another window of the teacher's would.
  const auto changeCourse = [&](const std::function<void(MXKCourse&)>& change) {
    auto catalog = daemon->courseCatalogController();
    auto course = catalog->courseWithIdentifier(*courseIdentifier)->copy();
    change(*course);
    const std::string name = course->courseName().value_or("");
    catalog->upsertCourse(course);
    ASSERT_TRUE(waitWhileNotifying([&] { return window->course()->courseName() == name; }));
  };
  const auto& backgrounds = MXKCourseBackground::allBackgrounds();
  ASSERT_GE(backgrounds.size(), 2u);
  const auto otherBackground = backgrounds[0]->backgroundName() == window->course()->courseBackgroundName()
                                   ? backgrounds[1]->backgroundName()
                                   : backgrounds[0]->backgroundName();

  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteClassSessionViewModel",
      [&]() -> PFObservable& { return *window; },
      Window::observableKeys(),
      {
          {"displaysAddStudentsButton", [&] { return PFValue(window->displaysAddStudentsButton()); }},
          {"studentAddType", [&] { return PFValue(window->studentAddType()); }},
          {"addStudentsButtonTitle", [&] { return PFValue(window->addStudentsButtonTitle()); }},
          {"classMembers", [&] { return lvm_observableValue(window->classMembers()); }},
          {"course", [&] { return lvm_observableValue(window->course()); }},
          {"backgroundColor", [&] { return lvm_observableValue(window->backgroundColor()); }},
          {"shownGroupViewModel", [&] { return lvm_observableValue(groups->selectedViewModel()); }},
          {"selectedGroupName", [&] { return PFValue(window->selectedGroupName()); }},
          {"pairIdentifiers",
           [&] {
             std::map<std::string, PFValue> byText;
             for (const auto& identifier : window->pairIdentifiers())
               byText.emplace(identifier->stringValue(), lvm_observableValue(identifier));
             PFValue::Array identifiers;
             for (auto& [text, identifier] : byText) identifiers.push_back(std::move(identifier));
             return PFValue(std::move(identifiers));
           }},
          {"existingGroupNames",
           [&] {
             PFValue::Array names;
             for (const auto& name : window->existingGroupNames()) names.push_back(PFValue(name));
             return PFValue(std::move(names));
           }},
          {"courseName", [&] { return PFValue(window->courseName()); }},
          {"modifiable", [&] { return PFValue(window->isModifiable()); }},
          {"modifiableCourse", [&] { return PFValue(window->isModifiableCourse()); }},
          {"doesAllowStudentExpiration", [&] { return PFValue(window->doesAllowStudentExpiration()); }},
          {"displayMode", [&] { return PFValue(static_cast<std::int64_t>(window->displayMode())); }},
      },
      {
          {"the course gets another background and name",
           {"classSessionController.course", "sessionProperties.backgroundColor"},
           [&] {
             changeCourse([&](MXKCourse& course) {
               course.setCourseBackgroundName(otherBackground);
               course.setCourseName("Biology 2");
             });
           },
           // The members are listed again with the new course.
           {"course", "backgroundColor", "courseName"}, {"classMembers", "pairIdentifiers"}},
          {"the course takes its students from the roster", {"studentAddType"},
           [&] {
             changeCourse([](MXKCourse& course) {
               course.setStudentAddType(2);
               course.setCourseName("Biology 3");
             });
           },
           {"course", "studentAddType", "addStudentsButtonTitle", "courseName"}, {"classMembers", "pairIdentifiers"}},
          {"the school locks the class and stops its students from expiring", {"course"},
           [&] {
             changeCourse([](MXKCourse& course) {
               course.setModifiable(false);
               course.setExpireStudents(!course.canExpireStudents());
               course.setCourseName("Biology 4");
             });
           },
           {"course", "courseName", "modifiable", "modifiableCourse", "doesAllowStudentExpiration"},
           {"classMembers", "pairIdentifiers", "displaysAddStudentsButton"}},
          {"the teacher shows the screens", {"selectionController.displayMode"},
           [&] {
             toolbar->item(C::Students)->select();
             ASSERT_TRUE(waitWhileNotifying([&] { return window->displayMode() == 2; }));
           },
           {"displayMode"}},
          {"the teacher types another name for the group shown", {"shownGroupViewModel.groupName"},
           [&] { groups->selectedViewModel()->setGroupName("Lab bench"); }, {"selectedGroupName"}},
          {"the teacher shows the whole class", {"groups.selectedViewModel"},
           [&] { groups->setSelectedViewModel(everyone); }, {"shownGroupViewModel", "selectedGroupName"},
           {"classMembers", "displaysAddStudentsButton", "pairIdentifiers"}},
          // The student stays listed without the device, on the same tile:
          // another pair, the list in its own steps or not at all.
          {"a tablet leaves the class", {"classMembers", "@memberPairs"},
           [&] {
             students[1].disconnect();
             ASSERT_TRUE(waitWhileNotifying([&] { return onlineCount() == 1; }));
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           {}, {"classMembers"}, {"pairIdentifiers"}},
          {"the teacher makes another group", {"classSessionController.groups"},
           [&] {
             makeGroupOfTheFirstStudent("Art");
           },
           {"existingGroupNames"},
           {"shownGroupViewModel", "selectedGroupName", "classMembers", "pairIdentifiers", "displaysAddStudentsButton"}},
      },
  });
  EXPECT_EQ(window->addStudentsButtonTitle(), "Add Students");
  EXPECT_EQ(window->valueForKey("classMembers"), lvm_observableValue(window->classMembers()))
      << "the members, not their number";
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

}  // namespace class_window_commands_test
