// The editor handing its document on, over the real daemon of this process:
// the open-in-class menu of the teacher's classes, the switch alert when
// another class runs, the hand-over to the chosen class (whose window the
// test opens as the app would), closing once, the share sheet and the
// document picker's routing back to the action that asked.
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/share_files/LVMShareFilesActionSlot.h"
#include "LessonaryViewModelKit/agenda_editor/tests/LVMAgendaEditorTestSupport.h"
#include "LessonaryViewModelKit/agenda_library/requests/LVMDocumentPickerViewModel.h"
#include "LessonaryViewModelKit/agenda_library/requests/LVMShareActivityViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSectionViewModel.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowKind.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModel.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModelFactory.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionWhiteboard.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/client/MXKActiveCourseIdentifierController.h"
#include "MentorixKit/client/MXKConcreteAllCoursesController.h"
#include "app/LSAWindowPrimitives.h"
#include "platform/foundation/PFUserActivity.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {

// Runs the agenda editor container against enrolled classes and checks what it publishes when its
// document goes to a class, a share sheet or a file picker. The daemon is configured by a
// namespace-scope initialiser, ahead of the tests. A class test calls startClasses(), then
// openEditor(), then attaches a ViewRecord that logs the publishers and opens a window for a
// hand-over. The order matters: openEditor() waits for the classes only if their identifiers are
// already set in the fixture. The tablet fixture swaps the primitives, and there a hand-over
// closes the document and dismisses the editor; on the base primitives both stay open.
[[maybe_unused]] const bool kAgendaEditorOpenInClassDaemonConfigured = mxk_configureTestDaemon();

using Container = LVMAgendaEditorContainerViewModel;
using Menu = std::shared_ptr<LVMSecondaryMenuViewModel>;

// What the view hears of the container, and the class windows it opens.
struct ViewRecord {
  // The sinks capture this, so a record must stay at one address while it is subscribed. The tests
  // keep it as a local or behind a unique_ptr and do not move the object itself.
  explicit ViewRecord(Container& container)
      : popovers(container.openInClassPopoverMenu().sink([this](const Menu& menu) { popoverMenus.push_back(menu); })),
        sheets(container.shareMenu().sink(
            [this](const std::shared_ptr<LVMShareActivityViewModel>& sheet) { shareSheets.push_back(sheet); })),
        dismissal(container.wantsDismiss().sink([this](const PFVoid&) { ++dismissals; })),
        pickers(container.displayDocumentPicker().sink(
            [this](const Container::DocumentPickerDisplayOptions& options) { pickerRequests.push_back(options); })),
        classes(container.wantsOpenInClass().sink([this](const Container::OpenInClass& request) {
          // Logged before the window work, so a test waiting on handOvers sees the request that
          // the new window is built from.
          handOvers.push_back(request);
          // The app shows the class in a window of its own.
          auto windows = std::static_pointer_cast<LSAWindowPrimitives>(LVM::P()->windowPrimitives());
          // The cast above is unchecked: it relies on the primitives installed for the test
          // supplying an LSAWindowPrimitives, in the tablet fixture as well.
          windows->openWindowForBehavior(std::make_shared<PFUserActivity>("lessonary-window-activity"),
                                         LVMWindowOpenBehavior::default_);
          // back() is taken to be the window just opened. Giving it the ClassSession kind is what
          // lets classWindows() find it later and read its course.
          windows->openWindows().back()->setKind(
              LVMWindowKind{LVMWindowKind::ClassSession{request.classSessionViewModel}});
        })) {}

  std::vector<Menu> popoverMenus;
  std::vector<std::shared_ptr<LVMShareActivityViewModel>> shareSheets;
  int dismissals = 0;
  std::vector<Container::DocumentPickerDisplayOptions> pickerRequests;
  std::vector<Container::OpenInClass> handOvers;
  // Declared after the containers they fill. Members are built in declaration order and destroyed
  // in reverse, so the vectors exist before a sink can fire and outlive the subscriptions.
  pub::AnyCancellable popovers, sheets, dismissal, pickers, classes;
};

class LVMAgendaEditorOpenInClassTest : public LVMAgendaEditorTest {
 protected:
  // The class windows go with the test, as the app closes them.
  void TearDown() override {
    // The loop walks a copy of the list, so it stays valid if closing a window takes that window
    // out of the original. It runs before the base TearDown, while app is still there to ask.
    for (const auto& window : std::vector(app->windows()->openWindows())) window->close();
    LVMAgendaEditorTest::TearDown();
  }
  // Their rows for this test's classes, in menu order.
  std::vector<std::shared_ptr<LVMOpenInClassMenuItemViewModel>> ourRows(const LVMSecondaryMenuViewModel& menu) const {
    // The daemon is shared by the whole process, so the menu may also list classes enrolled by
    // other tests. Filtering by identifier makes the counts and indexes dependable: after
    // startClasses() the tests expect Art at 0 and Biology at 1. The null checks let it run before
    // either class exists.
    std::vector<std::shared_ptr<LVMOpenInClassMenuItemViewModel>> rows;
    for (const auto& row : classRows(menu)) {
      const auto& identifier = row->course()->courseIdentifier();
      if ((art && identifier->isEqual(*art)) || (biology && identifier->isEqual(*biology))) rows.push_back(row);
    }
    return rows;
  }
  // Two classes, Biology running.
  void startClasses() {
    // enrollClass() leaves its result in courseIdentifier and the second call replaces it, so each
    // identifier is copied out at once. A fatal assertion inside the helper returns only from the
    // helper, hence the HasFatalFailure() checks here and in the callers.
    enrollClass({.folder = "open-in-class", .courseName = "Biology"});
    if (HasFatalFailure()) return;
    biology = courseIdentifier;
    enrollClass({.folder = "open-in-class", .courseName = "Art"});
    if (HasFatalFailure()) return;
    art = courseIdentifier;
    auto courses = whiteboard()->coursesController();
    // Enrolment reaches the courses controller through notifications, so the session is not made
    // until both classes can be looked up.
    ASSERT_TRUE(waitWhileNotifying([&] { return courses->courseWithIdentifier(art) && courses->courseWithIdentifier(biology); }));
    // The session is kept in the fixture rather than in a local, so it outlives this method and
    // Biology's class can go on running during the test.
    biologySession = whiteboard()->classSessionViewModelFactory()->makeClassSessionViewModelFor(biology);
    biologySession->beginClassSession();
    ASSERT_TRUE(waitWhileNotifying([&] { return isActive(biology); }));
  }
  // False when no class is active. The course passed in must not be null, since it is dereferenced
  // for the comparison.
  bool isActive(const FWFControlGroupIdentifierRef& course) const {
    const auto& active = whiteboard()->activeCourseIdentifierController()->activeCourseIdentifier();
    return active && active->isEqual(*course);
  }
  std::shared_ptr<Container> openEditor() {
    // An ASSERT cannot be used in a function that returns a value, so a failed open is reported
    // with EXPECT and a null return, and the callers assert on the result.
    document = open(writePackage({"Warm-up"}));
    EXPECT_NE(document, nullptr);
    if (!document) return nullptr;
    auto container = Container::make(document, false, false);
    // Asks the container's own course list, not the whiteboard's, because the menu must not be
    // opened before the editor itself has heard of both classes.
    auto knows = [&](const FWFControlGroupIdentifierRef& course) {
      for (const auto& known : container->courses())
        if (known->courseIdentifier()->isEqual(*course)) return true;
      return false;
    };
    // Skipped when startClasses() was not called, as in the picker test, which would otherwise
    // wait for classes that do not exist.
    if (art && biology) {
      EXPECT_TRUE(waitWhileNotifying([&] { return knows(art) && knows(biology); }));
    }
    return container;
  }
  // Flattens the sections into one list in menu order. The dynamic cast drops rows of other types.
  static std::vector<std::shared_ptr<LVMOpenInClassMenuItemViewModel>> classRows(const LVMSecondaryMenuViewModel& menu) {
    std::vector<std::shared_ptr<LVMOpenInClassMenuItemViewModel>> rows;
    for (const auto& section : menu.sectionViewModels())
      for (const auto& row : section->itemViewModels())
        if (auto course = std::dynamic_pointer_cast<LVMOpenInClassMenuItemViewModel>(row)) rows.push_back(course);
    return rows;
  }
  static void press(const std::shared_ptr<ToolbarButton>& item) {
    // std::get throws if the item's primary interaction is not a popover, so a toolbar item of the
    // wrong kind fails the test here.
    std::get<ToolbarButton::Interaction::Popover>(iconKind(item).interaction.primary.value).handler();
  }
  // The class windows the app opened, by course.
  std::vector<FWFControlGroupIdentifierRef> classWindows() const {
    // Windows that have no kind yet, or show something other than a class, are skipped. The course
    // comes from the session's whiteboard, so a window counts for the class it really shows.
    std::vector<FWFControlGroupIdentifierRef> out;
    for (const auto& window : app->windows()->openWindows())
      if (auto kind = window->kind())
        if (const auto* session = std::get_if<LVMWindowKind::ClassSession>(&kind->value))
          out.push_back(session->viewModel->whiteboard()->courseIdentifier());
    return out;
  }

  // Null until startClasses() fills them; ourRows() and openEditor() test for that.
  FWFControlGroupIdentifierRef biology, art;
  std::shared_ptr<LVMClassSessionViewModel> biologySession;
  std::shared_ptr<LSALiveAgendaDocument> document;
};

class LVMAgendaEditorOpenInClassTabletTest : public LVMAgendaEditorOpenInClassTest {
 protected:
  // Wraps the base fixture's primitives instead of replacing them. The tests see the difference in
  // the menu style, insetGrouped here and plain on the desktop, and in whether the editor closes
  // at the hand-over.
  std::shared_ptr<MXKPrimitives> makePrimitives() override {
    return std::make_shared<LVMEditorTabletPrimitives>(LVMAgendaEditorTest::makePrimitives());
  }
};

TEST_F(LVMAgendaEditorOpenInClassTabletTest, AnotherRunningClassIsEndedOnlyAfterTheSwitchAlert) {
  startClasses();
  if (HasFatalFailure()) return;
  auto container = openEditor();
  ASSERT_NE(container, nullptr);
  ViewRecord view(*container);

  // The toolbar's item takes any share sheet down and shows the classes by name.
  press(container->toolbarOpenInClassItem());
  // One published value that is null stands for taking a sheet down, so the size is checked as
  // well as the content.
  ASSERT_EQ(view.shareSheets.size(), 1u);
  EXPECT_EQ(view.shareSheets[0], nullptr);
  ASSERT_EQ(view.popoverMenus.size(), 1u);
  auto menu = view.popoverMenus[0];
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title(), std::optional<std::string>("Open In Class"));
  EXPECT_EQ(menu->style(), LVMSecondaryMenuViewModel::Style::insetGrouped);
  ASSERT_NE(menu->searchViewModel(), nullptr);
  auto rows = ourRows(*menu);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->description(), "Art");
  EXPECT_EQ(rows[1]->description(), "Biology");

  // Art while Biology runs: the switch alert, and nothing else yet.
  menu->secondaryMenuItemSelected(rows[0]);
  ASSERT_TRUE(container->destructiveAlert().has_value());
  // Held in its own variable because cancelling empties destructiveAlert(), and the alert is still
  // being called at that moment.
  auto alert = container->destructiveAlert()->viewModel;
  EXPECT_EQ(alert->title(), "End Active Class and Start New Class?");
  EXPECT_EQ(container->destructiveAlert()->presentationLocation,
            Container::DestructiveAlertPresentationLocation::atopTopmostViewController);
  EXPECT_TRUE(view.handOvers.empty());
  EXPECT_TRUE(isActive(biology));

  // Cancelled: the row is deselected and the menu stays as it was.
  int deselections = 0;
  // The returned token has to be kept: dropping it would end the subscription and the count would
  // stay at 0.
  auto deselect = menu->wantsDeselectAll().sink([&](const PFVoid&) { ++deselections; });
  alert->userDidCancelAction();
  EXPECT_FALSE(container->destructiveAlert().has_value());
  EXPECT_EQ(deselections, 1);
  EXPECT_TRUE(view.handOvers.empty());

  // Confirmed: the editor closes its document, is dismissed, and hands the
  // agenda to Art once; Biology's class ends.
  menu->secondaryMenuItemSelected(rows[0]);
  // The alert is read from the container again, since the cancel cleared the earlier one and the
  // second choice put up its own.
  container->destructiveAlert()->viewModel->userDidConfirmAction();
  EXPECT_FALSE(container->destructiveAlert().has_value());
  // On the tablet the hand-over follows the closing of the document, so it is waited for rather
  // than expected straight after the confirmation.
  ASSERT_TRUE(waitFor([&] { return !view.handOvers.empty(); }));
  EXPECT_EQ(view.dismissals, 1);
  EXPECT_FALSE(document->isOpen());
  ASSERT_EQ(view.handOvers.size(), 1u);
  // The hand-over carries the same document object the editor had, although the editor has closed
  // it by now.
  EXPECT_EQ(view.handOvers[0].liveDocument, document);
  ASSERT_EQ(classWindows().size(), 1u);
  EXPECT_TRUE(classWindows()[0]->isEqual(*art));
  EXPECT_TRUE(waitWhileNotifying([&] { return !isActive(biology); })) << "Biology's class was ended";

  // The window begins Art's class.
  view.handOvers[0].classSessionViewModel->beginClassSession();
  EXPECT_TRUE(waitWhileNotifying([&] { return isActive(art); }));

  // A later close, from the window or the toolbar, closes nothing more.
  container->userClosedAgendaEditorScene();
  tap(toolbarItem(container->toolbarLeftItems(), "close-item"));
  // Runs pending work to its end first, so that a late second dismissal or hand-over would show up
  // in the counts below.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(view.dismissals, 1);
  EXPECT_EQ(view.handOvers.size(), 1u);
}

TEST_F(LVMAgendaEditorOpenInClassTabletTest, TheHandOverHappensEvenWhenTheDismissedEditorIsLetGo) {
  startClasses();
  if (HasFatalFailure()) return;
  auto container = openEditor();
  ASSERT_NE(container, nullptr);
  // Subscribed before letGo, so the record is already listening when the dismissal drops the
  // test's reference to the container. The hand-over must then reach it without that reference.
  auto view = std::make_unique<ViewRecord>(*container);
  // The view lets the editor go as soon as it is dismissed.
  auto letGo = container->wantsDismiss().sink([&](const PFVoid&) { container.reset(); });
  std::shared_ptr<MXKCourse> biologyCourse = whiteboard()->coursesController()->courseWithIdentifier(biology);
  ASSERT_NE(biologyCourse, nullptr);
  // Goes straight to the hand-over, without the menu. Biology is the class already running, so
  // there is no other class to end.
  container->openAgendaIn(biologyCourse);
  ASSERT_TRUE(waitFor([&] { return !view->handOvers.empty(); }));
  EXPECT_EQ(container, nullptr);
  EXPECT_TRUE(view->handOvers[0].classSessionViewModel->whiteboard()->courseIdentifier()->isEqual(*biology));
  EXPECT_TRUE(isActive(biology)) << "the class already running goes on";
}

TEST_F(LVMAgendaEditorOpenInClassTabletTest, AFailedCloseKeepsTheEditorOpenWithAnAlertAndHandsNothingOver) {
  startClasses();
  if (HasFatalFailure()) return;
  auto container = openEditor();
  ASSERT_NE(container, nullptr);
  ViewRecord view(*container);
  // Closed behind the editor's back: the editor's own close fails.
  ASSERT_TRUE(close(document));
  // Art is chosen while Biology runs, so the check on Biology below shows that the running class
  // is not ended before the document has closed.
  container->openAgendaIn(whiteboard()->coursesController()->courseWithIdentifier(art));
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(view.dismissals, 0);
  EXPECT_TRUE(view.handOvers.empty());
  EXPECT_TRUE(isActive(biology)) << "the running class goes on";
  ASSERT_NE(container->errorAlert(), nullptr);
  EXPECT_EQ(container->errorAlert()->title(), "Unable to Close Agenda");
  EXPECT_FALSE(container->initiatedClose()) << "the teacher may try again";
  // A later close tries again (and fails again here).
  container->userClosedAgendaEditorScene();
  // Checked before the main loop runs: the flag goes up as soon as the close is asked for, and the
  // failure comes back later. The earlier check found it false because the first failure had
  // already been handled.
  EXPECT_TRUE(container->initiatedClose());
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(view.dismissals, 0);
}

TEST_F(LVMAgendaEditorOpenInClassTest, OnTheDesktopTheEditorStaysOpenBesideTheClass) {
  startClasses();
  if (HasFatalFailure()) return;
  auto container = openEditor();
  ASSERT_NE(container, nullptr);
  ViewRecord view(*container);
  press(container->toolbarOpenInClassItem());
  ASSERT_EQ(view.popoverMenus.size(), 1u);
  auto menu = view.popoverMenus[0];
  EXPECT_EQ(menu->style(), LVMSecondaryMenuViewModel::Style::plain);

  // The active class itself: no alert; the popover goes first.
  auto rows = ourRows(*menu);
  ASSERT_EQ(rows.size(), 2u);
  // Row 1 is Biology, the class that is running, so there is nothing to switch from and no alert
  // is due.
  menu->secondaryMenuItemSelected(rows[1]);
  EXPECT_FALSE(container->destructiveAlert().has_value());
  ASSERT_EQ(view.popoverMenus.size(), 3u) << "closed on the choice and again by the hand-over";
  EXPECT_EQ(view.popoverMenus[1], nullptr);
  // No waiting here, unlike on the tablet: with no document to close first, the hand-over is
  // published within the selection call.
  ASSERT_EQ(view.handOvers.size(), 1u);
  EXPECT_TRUE(view.handOvers[0].classSessionViewModel->whiteboard()->courseIdentifier()->isEqual(*biology));
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(view.dismissals, 0);
  EXPECT_TRUE(document->isOpen());
  EXPECT_FALSE(container->initiatedClose());
  EXPECT_TRUE(isActive(biology));

  // The search keeps the classes whose names hold the text, in any case.
  menu->searchViewModel()->searchFor(std::string("ART"), std::nullopt);
  for (const auto& section : menu->sectionViewModels())
    for (const auto& row : section->itemViewModels()) EXPECT_NE(row->description().find("Art"), std::string::npos);
  // The rows are fetched again after the search. "ART" matches "Art" but not "Biology", so one of
  // the two remains.
  EXPECT_EQ(ourRows(*menu).size(), 1u);
}

// The action a picker was asked for gets the pick, with the latest context.
class RecordingSlot : public LVMShareFilesActionSlot, public std::enable_shared_from_this<RecordingSlot> {
 public:
  // The action, document and menu hooks are empty because these tests use the slot only as the
  // receiver of picked files.
  MXKAgendaActionRef shareSlotAction() const override { return nullptr; }
  std::shared_ptr<LVMLiveAgendaDocument> shareSlotDocument() const override { return nullptr; }
  void shareSlotBuildShareAction(std::vector<MXKAgendaAssetRef>) override {}
  void shareSlotDisplayDocumentPicker(const LVMDocumentPickerContext&) override {}
  void shareSlotDisplayMenu(const MenuRef&) override {}
  void shareSlotDismissMenu(const MenuRef&) override {}
  void shareSlotDismissAllMenus(const MenuRef&) override {}
  std::weak_ptr<LVMSecondaryMenuDelegate> shareSlotMenuDelegate() override { return {}; }
  // shared_from_this() needs an owning shared_ptr, so a slot has to be made with make_shared, as
  // the test does; on a plain local it would throw.
  std::shared_ptr<LVMShareFilesActionSlot> shareSlotSelf() override { return shared_from_this(); }
  void documentPickerDidPickDocumentsAt(const std::vector<PFURL>& urls, const LVMDocumentPickerContext&) override {
    // One entry per call, so the size of picks counts the deliveries and an empty list means the
    // slot was not called.
    picks.push_back(urls);
  }
  std::vector<std::vector<PFURL>> picks;
};

TEST_F(LVMAgendaEditorOpenInClassTest, ThePickerAndTheShareSheetAreAskedOfTheView) {
  auto container = openEditor();
  ASSERT_NE(container, nullptr);
  ViewRecord view(*container);

  press(container->toolbarShareItem());
  ASSERT_EQ(view.shareSheets.size(), 1u);
  ASSERT_NE(view.shareSheets[0], nullptr);
  // The sheet offers one item, the file of the open package itself.
  EXPECT_EQ(view.shareSheets[0]->items(), std::vector<PFURL>{document->fileURL()});

  // Only a new share action takes several files; a replacement starts where
  // the old file was last seen (here: unknown).
  auto first = std::make_shared<RecordingSlot>();
  auto second = std::make_shared<RecordingSlot>();
  container->displayDocumentPickerWithContext(LVMCreateShareActionDocumentPickerContext{first, nullptr});
  container->displayDocumentPickerWithContext(LVMUpdateShareActionDocumentPickerContext{
      second, nullptr, LVMShareActionUpdateInPlace{std::make_shared<MXKAgendaAsset>()}});
  container->displayDocumentPickerWithContext(
      LVMUpdateShareActionDocumentPickerContext{second, nullptr, LVMShareActionUpdateAppend{}});
  ASSERT_EQ(view.pickerRequests.size(), 3u);
  EXPECT_TRUE(view.pickerRequests[0].viewModel->options().allowsMultipleSelection);
  // Requests 1 and 2 are the in-place and the append update. Both concern an existing share
  // action, so both allow a single file; request 0, which creates one, allows several.
  for (std::size_t index : {1u, 2u}) {
    EXPECT_FALSE(view.pickerRequests[index].viewModel->options().allowsMultipleSelection);
    EXPECT_EQ(view.pickerRequests[index].viewModel->options().directoryURL, std::nullopt);
  }

  // A cancel changes nothing; a pick goes to the latest request's action.
  view.pickerRequests[0].viewModel->documentPickerWasCancelled();
  const PFURL picked = PFURL::fileURLWithPath("/tmp/handout.pdf");
  // The pick comes through request 0, which was made for first, yet it lands in second: the
  // container goes by the context it was given last, that of request 2.
  view.pickerRequests[0].viewModel->didPickDocumentsAt({picked});
  EXPECT_TRUE(first->picks.empty());
  ASSERT_EQ(second->picks.size(), 1u);
  EXPECT_EQ(second->picks[0], std::vector<PFURL>{picked});
}

}  // namespace
