// The agenda item sheet, its window and the sidebar's agenda panel, driven as
// the views drive them, over a class of simulated students in the real
// daemon and an agenda package opened as the app opens it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "LessonaryViewModelKit/agenda_actions/share_files/LVMShareFilesMenus.h"
#include "LessonaryViewModelKit/agenda_editor/container/LVMAgendaEditorContainerViewModel.h"
#include "LessonaryViewModelKit/agenda_editor/tests/LVMAgendaEditorTestSupport.h"
#include "LessonaryViewModelKit/agenda_library/file_manager/LVMAgendaFileManagerViewModel.h"
#include "LessonaryViewModelKit/agenda_library/requests/LVMDocumentPickerViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/controls/LVMButtonViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSectionViewModel.h"
#include "LessonaryViewModelKit/classes/cards/LVMConcreteClassCardViewModel.h"
#include "LessonaryViewModelKit/foundation/colors/LVMColors.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMNewAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNewNavigationToolbarViewModel.h"
#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "LessonaryViewModelKit/foundation/tests/LVMPublishedValuesCheck.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowHandOff.h"
#include "LessonaryViewModelKit/live_agenda/actions/LVMLiveAgendaItemAction.h"
#include "LessonaryViewModelKit/live_agenda/progress/LVMAgendaItemTimerProgressBarViewModel.h"
#include "LessonaryViewModelKit/live_agenda/sheet/LVMAgendaItemSheetViewModel.h"
#include "LessonaryViewModelKit/live_agenda/sheet/LVMTakeMeThereToo.h"
#include "LessonaryViewModelKit/live_agenda/sidebar/LVMClassSessionSidebarAgendaViewModel.h"
#include "LessonaryViewModelKit/live_agenda/tests/LVMLiveAgendaTestSupport.h"
#include "LessonaryViewModelKit/live_agenda/window/LVMAgendaWindowViewModel.h"
#include "LessonaryViewModelKit/members/selection/LVMClassMemberSelectionController.h"
#include "LessonaryViewModelKit/session/factory/LVMConcreteClassSessionViewModel.h"
#include "LessonaryViewModelKit/session/flame/LVMClassSessionFlame.h"
#include "LessonaryViewModelKit/session/progress/LVMConcreteActionProgressViewModel.h"
#include "LessonaryViewModelKit/session/sidebar/LVMClassSessionSidebarViewModel.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionProperties.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/agenda_model/MXKAgendaActionTargetGroupDescriptor.h"
#include "MentorixKit/agenda_model/MXKNavigateAgendaAction.h"
#include "MentorixKit/agenda_model/MXKOpenAppAgendaAction.h"
#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKInstalledApplicationCache.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "MentorixKit/agenda_store/MXKCrossPlatformBookmarkURL.h"
#include "MentorixKit/agenda_model/MXKTargetGroupAgendaActions.h"
#include "MentorixKit/client/MXKActionItem.h"
#include "MentorixKit/testing/MXKDaemonTestConfiguration.h"
#include "app/LSAWorkspace.h"
#include "platform/lessonarykit/requests/LSKOpenAppRequest.h"
#include "platform/lessonarykit/requests/LSKOpenURLRequest.h"

namespace {

// Initialising this constant runs the daemon set-up before main, and so before any test starts.
// Nothing reads the value, hence the attribute that keeps the compiler quiet about it.
[[maybe_unused]] const bool kAgendaItemSheetDaemonConfigured = mxk_configureTestDaemon();

using Sheet = LVMAgendaItemSheetViewModel;
using Panel = LVMClassSessionSidebarAgendaViewModel;

// The tests pass type 1 with "ALL" for the whole class, which a row shows as "All Students", and
// type 0 with an identifier no group has for a group that is gone. The name matters in the second
// case, where the alert quotes it; left empty, the alert has a shorter text.
std::shared_ptr<MXKAgendaActionTargetGroupDescriptor> group(std::uint64_t type, std::string identifier,
                                                            std::string name = "") {
  return std::make_shared<MXKAgendaActionTargetGroupDescriptor>(type, std::move(identifier), std::move(name));
}

// The identifier serves twice: navigateTo("web", ...) makes the row id "1+web" in item 1 and the
// name "Page web", which the row for this computer shows as "Go to Page web on this Deskon".
std::shared_ptr<MXKNavigateAgendaAction> navigateTo(const std::string& identifier, const std::string& url) {
  return std::make_shared<MXKNavigateAgendaAction>(identifier, "Page " + identifier, std::nullopt, "", PFURL::URLWithString(url),
                                                   std::vector<std::string>{}, false, std::vector<std::string>{},
                                                   group(1, "ALL"));
}

// Picks the rows of one type out of the sheet's mixed list and keeps their order. An index into
// the result counts that type alone: in a sheet with three actions, an auto-advance row and a
// notes row, the notes row is number 0 of its type.
template <class Row>
std::vector<std::shared_ptr<Row>> rowsOf(const Sheet& sheet) {
  std::vector<std::shared_ptr<Row>> rows;
  for (const auto& row : sheet.detailRows())
    if (auto* typed = std::get_if<std::shared_ptr<Row>>(&row)) rows.push_back(*typed);
  return rows;
}

// A row id is the item's id, a plus sign and what the row stands for, such as "1+lock" or
// "1+Notes". Comparing the ids checks which rows there are and their order in one go.
std::vector<std::string> rowIds(const Sheet& sheet) {
  std::vector<std::string> ids;
  for (const auto& row : sheet.detailRows()) ids.push_back(lvm_sheet::rowId(row));
  return ids;
}

// Adds to the simulated class the steps these tests share: making or finding an agenda window, and
// building an agenda that shares files on disk. The helpers that use viewModel_ or app need
// startArt to have succeeded first.
class LVMAgendaItemSheetTest : public LVMLiveAgendaRoadTest {
 protected:
  // The agenda window of the running agenda, as the whiteboard makes it.
  std::shared_ptr<LVMAgendaWindowViewModel> agendaWindow(const std::shared_ptr<LVMConcreteLiveAgenda>& agenda) {
    // Makes a new window view model on each call and shows it nowhere. Its sheet is therefore not
    // the sheet of a window the whiteboard opened; newestAgendaWindow is the way to that one.
    const auto& whiteboard = viewModel_->whiteboard();
    return LVMAgendaWindowViewModel::make(agenda, whiteboard->classSessionController(), whiteboard->flame());
  }
  // The view model of the app's newest window when that is an agenda window.
  std::shared_ptr<LVMAgendaWindowViewModel> newestAgendaWindow() {
    const auto& windows = app->windows()->openWindows();
    // A copy of the window's kind, so the pointer taken from it in the next line stays good until
    // the function returns. No open window, or a newest window of another kind, gives null.
    const auto kind = windows.empty() ? std::nullopt : windows.back()->kind();
    auto* detail = kind ? std::get_if<LVMWindowKind::AgendaDetail>(&kind->value) : nullptr;
    return detail ? detail->viewModel : nullptr;
  }
  // The app shows what a window's activity hands over, as its shell does.
  void showHandedOverKinds() {
    // Call this before the window is summoned, since the hook acts while a window is being
    // configured. An activity that carries no window kind leaves the window alone.
    app->windows()->setConfigureHook([](const std::shared_ptr<LSAWindow>& window,
                                        const std::shared_ptr<PFUserActivity>& activity) {
      if (auto handed = activity ? lvm_windowKind(*activity) : std::nullopt) window->setKind(std::move(*handed));
    });
  }
  // Reads the notes from the document rather than from the running item, so it tells what was
  // written and not what is still waiting in a row.
  std::string notesIn(LSALiveAgendaDocument& document, std::size_t index) {
    return document.agenda()->items()[index]->notes()->string();
  }

  // Handouts in a folder of the test's home, and the agenda of one item that
  // shares the first two with the whole class.
  PFURL handout(const std::string& name) {
    // Creating a folder that exists is no error, so a test can make several handouts in turn. Each
    // file holds its own name as text, which keeps it from being empty.
    std::filesystem::create_directories(folder());
    std::ofstream(folder() + "/" + name) << name;
    return PFURL::fileURLWithPath(folder() + "/" + name);
  }
  static std::string folder() { return PFHomeDirectory() + "/Handouts"; }
  static MXKAgendaAssetRef asset(const PFURL& url) {
    // value() throws when no bookmark can be made, so a broken set-up ends the test here instead
    // of going on without the file.
    return std::make_shared<MXKAgendaAsset>(MXKCrossPlatformBookmarkURL::initWithURL(url).value());
  }
  // The action's id is "share", and a test that later upserts an action with that id replaces this
  // one instead of adding a second.
  std::shared_ptr<LSALiveAgendaDocument> openSharing(const std::vector<MXKAgendaAssetRef>& assets) {
    return openAgenda("Handouts", {item("1", PFValue(60.0), false, 0,
                                        {std::make_shared<MXKShareAgendaAction>("share", assets, group(1, "ALL"))})});
  }
  // Meant for documents from openSharing: the first action of the first item has to be a share
  // action, as the cast result is used unchecked.
  static std::vector<MXKAgendaAssetRef> sharedAssets(LSALiveAgendaDocument& document) {
    return std::dynamic_pointer_cast<const MXKShareAgendaAction>(document.agenda()->items().at(0)->actions().at(0))
        ->assets();
  }
  // The names come in the order the action stores them, which lets a test see that a replacement
  // took the old file's place. A file without a title shows as "?" and so fails a comparison
  // instead of vanishing from the list.
  static std::vector<std::string> sharedFiles(LSALiveAgendaDocument& document) {
    std::vector<std::string> names;
    for (const auto& shared : sharedAssets(document)) names.push_back(shared->title().value_or("?"));
    return names;
  }
};

using FilesMenu = LVMActionShareSecondaryMenuViewModel;
using FileRow = LVMActionShareSecondaryMenuItemViewModel;

// Flattens the menu's sections and leaves out rows that are no files. Row number 1 is thus the
// second file of the action, however the menu is divided.
std::vector<std::shared_ptr<FileRow>> fileRows(const LVMSecondaryMenuViewModel& menu) {
  std::vector<std::shared_ptr<FileRow>> rows;
  for (const auto& section : menu.sectionViewModels())
    for (const auto& row : section->itemViewModels())
      if (auto file = std::dynamic_pointer_cast<FileRow>(row)) rows.push_back(file);
  return rows;
}

std::vector<std::string> fileNames(const LVMSecondaryMenuViewModel& menu) { return lvm_filesMenuNames(menu); }

// The texts of a file row's context menu; none without one.
std::vector<std::string> optionTexts(const FileRow& row) {
  std::vector<std::string> texts;
  if (row.contextMenu())
    for (const auto& entry : row.contextMenu()->menuItems()) texts.push_back(entry->title());
  return texts;
}

// Selects an option through the row, the way a click in the menu does. The row must already have a
// context menu, so tests first wait for the option texts or the error count. An unknown option is
// reported but does not stop the test.
void choose(FileRow& row, const std::string& option) {
  for (const auto& entry : row.contextMenu()->menuItems())
    if (entry->title() == option) return row.contextMenuItemSelected(entry);
  ADD_FAILURE() << "no option " << option;
}

// Runs three actions from their rows. The lock goes through a progress view model to the simulated
// devices; the mute and the hide name a group that does not exist and must end in an alert, with
// the devices untouched.
TEST_F(LVMAgendaItemSheetTest, ALockOnAllLocksEveryDeviceAndAGoneGroupAlertsAndSendsNothing) {
  startArt("agenda-sheet-actions", true);
  // A failed ASSERT inside startArt returns from startArt alone. Without this check the test would
  // go on with a class that was not set up, and could crash where it should merely fail. The other
  // tests repeat it for the same reason.
  if (HasFatalFailure()) return;
  auto document = openAgenda(
      "Actions", {item("1", PFValue(60.0), false, 0,
                       {std::make_shared<MXKLockAgendaAction>("lock", group(1, "ALL")),
                        std::make_shared<MXKMuteAgendaAction>("mute", group(0, "GONE", "Sculptors")),
                        std::make_shared<MXKHideAgendaAction>("hide", group(0, "GONE"))})});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  agenda->items()[0]->resume(true);
  const auto& controller = viewModel_->whiteboard()->classSessionController();
  // Both students have to be in the class before the action runs, as the target "ALL" is expected
  // to select 2 members below.
  ASSERT_TRUE(waitWhileNotifying([&] { return controller->classMembers().size() == 2; }));
  auto sheet = agendaWindow(agenda)->sheet();
  ASSERT_EQ(sheet->cursor(), agenda->items()[0]);
  EXPECT_EQ(sheet->toolbarTitle(), "Item 1");
  EXPECT_EQ(rowIds(*sheet), (std::vector<std::string>{"1+lock", "1+mute", "1+hide", "1+Advance", "1+Notes"}));
  auto actions = rowsOf<lvm_sheet::ActionRow>(*sheet);
  // The advance and notes rows are of other types, so three of the five rows are left, numbered as
  // in the agenda: 0 lock, 1 mute, 2 hide.
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(actions[0]->subtitle.value(), "All Students");
  EXPECT_TRUE(actions[0]->commandEnabled.value());

  // Lock: the sheet hands the view the item and the whole class; the
  // progress sheet the view shows runs it.
  actions[0]->interact();
  // The selection is published a moment after the click, so the test waits for it instead of
  // reading it at once.
  ASSERT_TRUE(waitFor([&] { return std::holds_alternative<Sheet::ActionProgress>(sheet->modalContent()); }));
  const auto progress = std::get<Sheet::ActionProgress>(sheet->modalContent());
  ASSERT_NE(progress.item->operation(), nullptr);
  EXPECT_EQ(progress.selectionController->selectedClassMembers().size(), 2u);
  // Takes the part of the view that would show the progress. The sheet has just published the
  // operation and its targets; this object, made from them, is what runs the operation.
  auto shown = LVMConcreteActionProgressViewModel::make(progress.item->actionTitle(), progress.item->operation(), true,
                                                        controller, progress.selectionController->selectedClassMembers(),
                                                        controller->course());
  ASSERT_TRUE(waitFor([&] { return shown->isFinishButtonEnabled(); }));
  EXPECT_EQ(shown->state(), LVMActionProgressState::Succeeded);
  EXPECT_EQ(shown->statusText(), "Locked 2 Slatexes");
  for (const auto& student : students) EXPECT_EQ(student.device->state().device().lockState(), 3);
  // Clears the slot as the view does on closing, so an alert found further down can't be confused
  // with the progress of the lock.
  sheet->setModalContent({});

  // A group that no longer exists: the alert names it, or says less without
  // a name; nothing goes to the devices.
  struct Case {
    std::size_t row;
    std::string title, subtitle;
  };
  // The row numbers follow the agenda: 1 is the mute, whose group is named "Sculptors", and 2 the
  // hide, whose group has no name and whose alert therefore has no second text.
  const Case cases[] = {
      {1, "Could not perform the action because \u201cSculptors\u201d does not exist.",
       "Edit the agenda to select a different group or create a group named \u201cSculptors\u201d"},
      {2, "Could not perform the action because the group does not exist.", ""},
  };
  for (const auto& expected : cases) {
    actions[expected.row]->interact();
    // The pointer leads into the sheet's own content and must not be used after the button is
    // pressed, because that press replaces the content. The check that follows reads the content
    // afresh.
    auto* alert = std::get_if<std::shared_ptr<LVMNewAlertViewModel>>(&sheet->modalContent());
    ASSERT_TRUE(alert != nullptr) << expected.row;
    EXPECT_EQ((*alert)->title(), expected.title);
    EXPECT_EQ((*alert)->subtitle(), expected.subtitle);
    std::get<LVMNewAlertViewModel::Acknowledge>((*alert)->kind()).button.select();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(sheet->modalContent()));
  }
  // Lets anything that was sent by mistake arrive before the volumes are compared. Without it the
  // check could pass simply because a mute was still on its way.
  PFRunMainLoopUntilIdle();
  for (const auto& student : students) EXPECT_DOUBLE_EQ(student.device->state().volume(), 0.5) << "not muted";
}

// Asks the predicate directly and needs neither a class nor the daemon. The table covers the three
// schemes that pass, two that must not and a request with no link at all.
TEST_F(LVMAgendaItemSheetTest, TakeMeThereTooFollowsOnlyWebAndBooksLinks) {
  struct Case {
    std::optional<std::string> url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.com/page", true}, {"http://example.com", true},    {"readora://book/42", true},
      {"file:///etc/passwd", false},       {"ssh://host", false},           {std::nullopt, false},
  };
  for (const auto& expected : cases) {
    LSKOpenURLRequest request;
    // For the last case the setter is not called, so the predicate sees a request whose link was
    // left unset, and has to refuse it.
    if (expected.url) request.setURL(PFURL::URLWithString(*expected.url));
    EXPECT_EQ(lvm_takeMeThereTooAllows(request), expected.allowed) << expected.url.value_or("none");
  }
  // The link rule applies to open-URL requests alone; a request of another type passes without
  // being looked into.
  EXPECT_TRUE(lvm_takeMeThereTooAllows(LSKOpenAppRequest())) << "opening an app names no link";
}

// Checks the extra row each navigate action gets for this computer, then that two writes of the
// document change the rows in place. The rows have to stay the same objects because views are
// bound to them.
TEST_F(LVMAgendaItemSheetTest, NavigateActionsOfferTakeMeThereTooAndRowsAreKeptAcrossRebuilds) {
  startArt("agenda-sheet-me-too");
  if (HasFatalFailure()) return;
  // An empty value for the duration makes the item a stopwatch, which counts up with no end and so
  // has nothing to advance from.
  auto document = openAgenda("Links", {item("1", PFValue(), false, 0,
                                            {navigateTo("web", "https://example.com"),
                                             navigateTo("local", "file:///Users/teacher/secret.txt")})});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  auto sheet = agendaWindow(agenda)->sheet();
  EXPECT_EQ(rowIds(*sheet), (std::vector<std::string>{"1+web", "1+web+MeToo", "1+local", "1+local+MeToo", "1+Notes"}))
      << "a stopwatch item has no auto-advance row";
  auto meToo = rowsOf<lvm_sheet::MeTooRow>(*sheet);
  ASSERT_EQ(meToo.size(), 2u);
  EXPECT_EQ(meToo[0]->title.value(), "Go to Page web on this Deskon");
  // Following the local file is refused before anything is sent; the web
  // page goes to this computer's student daemon.
  meToo[1]->interact();
  meToo[0]->interact();
  PFRunMainLoopUntilIdle();

  // Holds on to the old rows while the document changes. As they stay alive, a new row can't take
  // the address of an old one, and equal pointers below really mean the same object.
  const auto before = sheet->detailRows();
  // The first write changes nothing, the second renames the item. Both must leave the rows in
  // place, the first showing that a write alone is no reason to rebuild.
  document->writeAgenda(document->agenda()->mutableCopy());
  auto agendaValue = document->agenda()->mutableCopy();
  // Agenda and item are changed on mutable copies. The item goes back into the agenda copy with
  // upsertItem, and the running agenda learns of it when the document is written.
  auto changed = agendaValue->items()[0]->mutableItem();
  changed->setTitle("Renamed");
  agendaValue->upsertItem(changed);
  document->writeAgenda(agendaValue);
  ASSERT_EQ(sheet->detailRows().size(), before.size());
  for (std::size_t index = 0; index < before.size(); ++index)
    EXPECT_EQ(sheet->detailRows()[index], before[index]) << "the same row objects, " << index;
  EXPECT_EQ(sheet->toolbarTitle(), "Renamed");
  // The desktop window closes itself: the toolbar has Edit only.
  const auto& toolbar = sheet->toolbarViewModel();
  EXPECT_EQ(toolbar->title(), "Renamed");
  EXPECT_TRUE(toolbar->leftItems().empty());
  ASSERT_EQ(toolbar->rightItems().size(), 1u);
  EXPECT_EQ(toolbar->rightItems()[0]->identifier(), "Edit");
}

// Compares five action rows: two open an app, one a page that names an app as its handler, one a
// page that names none, and one locks. The app's own icon is expected just where the cache knows
// the app; the other rows keep the action's symbol.
TEST_F(LVMAgendaItemSheetTest, ActionRowsShowTheIconOfTheAppTheyOpenWhereTheClassesAppsKnowIt) {
  startArt("agenda-sheet-icons");
  if (HasFatalFailure()) return;
  const auto cache = MXKInstalledApplicationCache::sharedCache();
  auto atlas = std::make_shared<MXKApplication>("org.example.atlas", "Atlas", nullptr, nullptr, 1, std::nullopt);
  cache->ingestApps({atlas});
  // The cache is shared by the whole process, so what this test adds would reach later ones. The
  // destructor empties it on each way out of the test, a failed ASSERT included.
  struct Forget {
    std::shared_ptr<MXKInstalledApplicationCache> cache;
    ~Forget() { cache->removeAppDescriptors(cache->appDescriptors()); }
  } forget{cache};
  auto browse = navigateTo("maps", "https://example.com/maps");
  // The same kind of action as the one above, but it lists the identifier of the cached app among
  // its handlers. That list is what earns the row the app's icon.
  auto handled = std::make_shared<MXKNavigateAgendaAction>(
      "atlas-page", "Rivers", std::nullopt, "", PFURL::URLWithString("https://example.com/rivers"),
      std::vector<std::string>{}, false, std::vector<std::string>{"org.example.atlas"}, group(1, "ALL"));
  // The first action stores the name "Old Atlas" while the cache calls the app "Atlas". The two
  // agree in the identifier, which is enough to find the icon.
  auto document = openAgenda(
      "Icons", {item("1", PFValue(), false, 0,
                     {std::make_shared<MXKOpenAppAgendaAction>("atlas", "org.example.atlas", "Old Atlas", 1, false, group(1, "ALL")),
                      std::make_shared<MXKOpenAppAgendaAction>("gone", "org.example.gone", "Gone", 1, false, group(1, "ALL")),
                      handled, browse, std::make_shared<MXKLockAgendaAction>("lock", group(1, "ALL"))})});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  auto rows = rowsOf<lvm_sheet::ActionRow>(*agendaWindow(agenda)->sheet());
  ASSERT_EQ(rows.size(), 5u);
  using Image = lvm_sheet::ActionImage;
  // Builds the expected image from the row's own action, so the test does not depend on which
  // symbol an action has.
  auto symbolOf = [](const lvm_sheet::ActionRow& row) { return Image{Image::System{row.action()->iconName()}}; };
  EXPECT_EQ(rows[0]->image.value(), Image{Image::Application{atlas}}) << "an app the class's devices have";
  EXPECT_EQ(rows[1]->image.value(), symbolOf(*rows[1])) << "an app nobody has: its symbol";
  EXPECT_EQ(rows[2]->image.value(), Image{Image::Application{atlas}}) << "a place the app opens";
  EXPECT_EQ(rows[3]->image.value(), symbolOf(*rows[3])) << "a page no known app handles";
  EXPECT_EQ(rows[4]->image.value(), symbolOf(*rows[4]));
  // Guards the comparisons with symbolOf: had the lock action no symbol name, an empty one on both
  // sides would match as well.
  EXPECT_FALSE(rows[4]->action()->iconName().empty());
}

// Follows typed notes to the document on three ways: after a pause in typing, at the end of the
// edit, and when the cursor moves to another item before the pause is over.
TEST_F(LVMAgendaItemSheetTest, NotesReachThePackageHalfASecondAfterTypingAndWhenTheSheetMovesOn) {
  startArt("agenda-sheet-notes");
  if (HasFatalFailure()) return;
  auto document = openAgenda("Notes", {item("1", PFValue(60.0)), item("2", PFValue(60.0))});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  auto sheet = agendaWindow(agenda)->sheet();
  // Looks the row up on each use, because paging to another item replaces it. A row kept from
  // before would belong to the item left behind.
  auto notes = [&] { return rowsOf<lvm_sheet::NotesRow>(*sheet).at(0); };
  auto type = [&](const std::string& text) { notes()->updateBody(std::make_shared<PFAttributedString>(text)); };

  notes()->editingDidBegin();
  EXPECT_TRUE(sheet->isEditingNotes());
  type("R");
  // The wait starts anew with each change. The texts are typed at 0, 0.3 and 0.6 seconds; at 1.0
  // the last is 0.4 old and nothing is written, at 1.1 it is 0.5 old and reaches the document.
  // Without the restart "R" would have been written on the way.
  clock.advance(0.3);
  PFRunMainLoopUntilIdle();
  type("Re");
  clock.advance(0.3);
  PFRunMainLoopUntilIdle();
  type("Read p. 4");
  clock.advance(0.4);
  PFRunMainLoopUntilIdle();
  EXPECT_EQ(notesIn(*document, 0), "") << "still typing";
  clock.advance(0.1);
  PFRunMainLoopUntilIdle();
  EXPECT_EQ(notesIn(*document, 0), "Read p. 4");
  // No time passes between typing and ending the edit, so the write checked below can't come from
  // the timer.
  type("Read p. 4 and 5");
  notes()->editingDidEnd();
  EXPECT_FALSE(sheet->isEditingNotes());
  EXPECT_EQ(notesIn(*document, 0), "Read p. 4 and 5") << "ending the edit writes at once";

  // Paging away before the delay: the replaced row writes what was typed.
  type("Bring glue");
  // Here the edit is not ended first. Moving the cursor replaces the notes row, and the text has
  // to land in item 1, where it was typed, and not in item 2, which the sheet shows by now.
  sheet->controlPanel().trailingButton.value().interact();
  EXPECT_EQ(sheet->cursor(), agenda->items()[1]);
  EXPECT_EQ(notesIn(*document, 0), "Bring glue");
  EXPECT_EQ(agenda->items()[0]->notes()->string(), "Bring glue") << "the change came back through the document";
  // One second is more than the half-second delay, so a timer left over from the replaced row
  // would have fired by now and put its text into the wrong item.
  tick(1);
  EXPECT_EQ(notesIn(*document, 1), "") << "the old timer wrote nothing elsewhere";
}

// The sheet keeps a cursor, the item it shows, apart from the agenda's focus, the item that runs.
// The test moves one without the other and checks when the cursor follows the focus and when it
// stays.
TEST_F(LVMAgendaItemSheetTest, TheControlPanelPagesTheCursorAndDrivesOnlyTheFocusedItem) {
  startArt("agenda-sheet-panel");
  if (HasFatalFailure()) return;
  auto document = openAgenda("Panel", {item("1", PFValue(2.0)), item("2", PFValue(2.0)), item("3", PFValue(2.0))});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  const auto items = agenda->items();
  auto sheet = agendaWindow(agenda)->sheet();
  // The reference is good for the whole test, but the buttons in it are values that get replaced.
  // Each press therefore reads the button again through value().
  auto& panel = sheet->controlPanel();
  struct Page {
    bool leading, trailing;
    long page;
  };
  // Checks both arrows, the page number counted from 0 and the number of pages at once. The text
  // says which call failed, since the line reported is the same for each.
  auto expectPage = [&](Page expected, const char* where) {
    EXPECT_EQ(panel.leadingButton.value().isEnabled, expected.leading) << where;
    EXPECT_EQ(panel.trailingButton.value().isEnabled, expected.trailing) << where;
    EXPECT_EQ(panel.currentPage.value(), expected.page) << where;
    EXPECT_EQ(panel.numberOfPages.value(), 3) << where;
  };
  ASSERT_EQ(sheet->cursor(), items[0]);
  expectPage({false, true, 0}, "first");
  EXPECT_EQ(panel.leadingButton.value().iconName, "chevron.left.circle");
  EXPECT_EQ(panel.actionButton.value().iconName, "play.fill");

  // Starts item 1, which is what makes it the focused, running item for the steps that follow.
  panel.actionButton.value().interact();
  EXPECT_EQ(panel.actionButton.value().iconName, "pause.fill");
  panel.trailingButton.value().interact();
  panel.trailingButton.value().interact();
  EXPECT_EQ(sheet->cursor(), items[2]);
  expectPage({true, false, 2}, "last");
  EXPECT_EQ(agenda->focusedItem(), items[0]) << "paging leaves the focus";
  EXPECT_EQ(panel.actionButton.value().iconName, "play.fill") << "the paged-to item is not running";

  // The focus moving on leaves a paged-away cursor; back on the focused
  // item, the cursor follows it again.
  tick(2);
  EXPECT_TRUE(items[0]->isCompleted());
  EXPECT_EQ(sheet->cursor(), items[2]);
  // Two pages back from item 3 is item 1, which is ended but still has the focus. That is why the
  // middle button now offers to go forward.
  panel.leadingButton.value().interact();
  panel.leadingButton.value().interact();
  EXPECT_EQ(sheet->cursor(), items[0]);
  EXPECT_EQ(panel.actionButton.value().iconName, "forward.fill");
  // Forward moves the focus to item 2. The cursor was on the focused item at that moment and goes
  // along, unlike before, when it was two pages away.
  panel.actionButton.value().interact();
  EXPECT_EQ(agenda->focusedItem(), items[1]);
  EXPECT_EQ(sheet->cursor(), items[1]);
  expectPage({true, true, 1}, "middle");

  // Shown again, the sheet goes back to the focused item.
  panel.trailingButton.value().interact();
  sheet->setHidden(false);
  EXPECT_EQ(sheet->cursor(), items[1]);
}

// Covers what the window asks of the app: to open once, to close, to come forward, to lift its
// size limit and to take on the class's colour. Requests are counted as they come, so one too many
// shows as well.
TEST_F(LVMAgendaItemSheetTest, TheAgendaWindowClosesWithTheSheetAndTheClassAndLiftsItsSizeOnce) {
  startArt("agenda-sheet-window");
  if (HasFatalFailure()) return;
  auto document = openAgenda("Window", {item("1", PFValue(60.0)), item("2", PFValue(60.0))});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  // The whiteboard opens the window once; summoned again, it comes forward.
  showHandedOverKinds();
  // The count is taken first and compared by difference, because windows opened earlier are in it
  // too.
  const auto opened = app->windows()->openedCount();
  viewModel_->whiteboard()->summonAgendaWindow();
  viewModel_->whiteboard()->summonAgendaWindow();
  PFRunMainLoopUntilIdle();
  ASSERT_EQ(app->windows()->openedCount(), opened + 1);
  // Takes the window the app opened, not one made by agendaWindow, so that the summoning at the
  // end acts on the very sheet checked here.
  auto window = newestAgendaWindow();
  ASSERT_NE(window, nullptr);
  int closes = 0, focuses = 0;
  std::vector<PFSize> sizes;
  std::vector<pub::AnyCancellable> subscriptions;
  window->wantsClose().sink([&](const PFVoid&) { ++closes; }).storeIn(subscriptions);
  window->wantsFocus().sink([&](const PFVoid&) { ++focuses; }).storeIn(subscriptions);
  window->wantsMaxSize().sink([&](const PFSize& size) { sizes.push_back(size); }).storeIn(subscriptions);

  // No sheet has been asked for yet, so the window itself must be listening to the end of the
  // class. If just the sheet did, this close would be missed.
  viewModel_->whiteboard()->flame()->extinguish();
  EXPECT_EQ(closes, 1) << "the class ended, before any sheet was made";
  auto sheet = window->sheet();
  EXPECT_EQ(window->sheet(), sheet);
  EXPECT_EQ(sheet->delegate(), window);
  // The sheet has no window of its own to close. It tells its delegate, the agenda window, whose
  // publisher then counts the second close.
  sheet->close();
  EXPECT_EQ(closes, 2);
  window->focus();
  EXPECT_EQ(focuses, 1);
  // The view may appear more than once, but the size is to be lifted the first time. Two calls
  // therefore have to leave a single entry in sizes.
  sheet->viewDidAppear();
  sheet->viewDidAppear();
  const double largest = std::numeric_limits<double>::max();
  EXPECT_EQ(sizes, (std::vector<PFSize>{{largest, largest}}));

  // The sheet takes the class's colour: the current one at once, then each new one.
  const auto& properties = viewModel_->whiteboard()->sessionProperties();
  // Removes the background before anyone listens, so the first colour received is known to be
  // null. A subscriber hears the present colour at once, and the blue set afterwards makes the
  // second entry.
  properties->setCourseBackground(nullptr);
  std::vector<std::shared_ptr<MXKColor>> colors;
  sheet->backgroundColorPublisher().sink([&](const std::shared_ptr<MXKColor>& color) { colors.push_back(color); })
      .storeIn(subscriptions);
  properties->setCourseBackground(MXKCourseBackground::blueBackground());
  ASSERT_EQ(colors.size(), 2u);
  EXPECT_EQ(colors[0], nullptr) << "no background, no colour";
  EXPECT_TRUE(LVMColorsAreEqual(colors[1], lvm_colorOfBackground(MXKCourseBackground::blueBackground().get())));

  // Summoned while open, the window comes forward with its sheet on the focused item.
  sheet->controlPanel().trailingButton.value().interact();
  ASSERT_EQ(sheet->cursor(), agenda->items()[1]);
  viewModel_->whiteboard()->summonAgendaWindow();
  EXPECT_EQ(sheet->cursor(), agenda->focusedItem());
  EXPECT_EQ(sheet->cursor(), agenda->items()[0]);
  EXPECT_EQ(app->windows()->openedCount(), opened + 1);
}

// The agenda window bound as its window binds to it: the window's content
// reads "sheet" by key before anything made the sheet, which makes it with
// the window as its delegate; the whiteboard moving the sheet to the focused
// item keeps the sheet, and only a new sheet is announced.
TEST_F(LVMAgendaItemSheetTest, TheAgendaWindowsSheetAnswersByKeyAndIsAnnouncedOnlyWhenReplaced) {
  startArt("agenda-window-keys");
  if (HasFatalFailure()) return;
  auto document = openAgenda("Window keys", {item("1", PFValue(60.0)), item("2", PFValue(60.0))});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  showHandedOverKinds();
  viewModel_->whiteboard()->summonAgendaWindow();
  PFRunMainLoopUntilIdle();
  auto window = newestAgendaWindow();
  ASSERT_NE(window, nullptr);

  // The read by key has to be the first use of the sheet. Calling sheet() earlier would make the
  // sheet, and the test could no longer tell whether the key does so too.
  const PFValue bound = window->valueForKey("sheet");
  ASSERT_NE(window->sheet(), nullptr);
  EXPECT_EQ(bound, lvm_observableValue(window->sheet())) << "the read by key made the sheet the window keeps";
  EXPECT_EQ(window->sheet()->delegate(), window);
  // A second sheet for the same agenda, made outside the window. It differs from the window's
  // sheet as an object, which is what the last step needs to see a change announced.
  auto replacement = Sheet::make(agenda, viewModel_->whiteboard()->classSessionController());

  const auto figures = lvmCheckObservableKeys({
      "LVMAgendaWindowViewModel",
      [&]() -> PFObservable& { return *window; },
      LVMAgendaWindowViewModel::observableKeys(),
      {{"sheet", [&] { return lvm_observableValue(window->sheet()); }}},
      {
          {"the whiteboard brings the window forward on the focused item", {},
           [&] {
             // Keeps the sheet from before the summoning, so that the last line of this step can
             // compare objects. An ASSERT in here leaves just this lambda; the test goes on and is
             // marked as failed.
             auto sheet = window->sheet();
             sheet->controlPanel().trailingButton.value().interact();
             ASSERT_EQ(sheet->cursor(), agenda->items()[1]);
             viewModel_->whiteboard()->summonAgendaWindow();
             PFRunMainLoopUntilIdle();
             ASSERT_EQ(sheet->cursor(), agenda->items()[0]);
             ASSERT_EQ(window->sheet(), sheet);
           },
           {}},
          {"the window is given another sheet", {}, [&] { window->setSheet(replacement); }, {"sheet"}},
      },
  });
  EXPECT_EQ(window->sheet(), replacement);
  // Puts the number of keys checked into the test report.
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

// Goes through the panel as a teacher would: reads the rows, starts and pauses an item from its
// timer, opens the editor twice, and closes the agenda.
TEST_F(LVMAgendaItemSheetTest, TheSidebarPanelListsTheItemsWithTimersAndOpensTheEditorWindowOnce) {
  startArt("agenda-sheet-sidebar");
  if (HasFatalFailure()) return;
  auto withNotes = item("2", PFValue(60.0));
  // Item 2 has notes and no action, item 1 an action and no notes. Each thus shows one of the two
  // sources a row's subtitle can have.
  auto mutableItem = withNotes->mutableItem();
  mutableItem->setNotes(std::make_shared<PFAttributedString>("Bring glue\nand scissors"));
  auto document = openAgenda(
      "Sidebar", {item("1", PFValue(60.0), false, 0, {std::make_shared<MXKLockAgendaAction>("lock", group(1, "ALL"))}),
                  mutableItem});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  auto sidebar = std::dynamic_pointer_cast<LVMConcreteClassSessionViewModel>(viewModel_)->sidebarViewModel();
  // The session knows its panel through an interface; the cast gets the concrete class, whose rows
  // and header are read below.
  auto panel = std::dynamic_pointer_cast<Panel>(sidebar->agendaViewModel());
  ASSERT_NE(panel, nullptr) << "the module hands the session its panel";
  ASSERT_TRUE(panel->hasAgenda());
  ASSERT_TRUE(panel->header().has_value());
  EXPECT_EQ(panel->header()->title, "Sidebar");
  ASSERT_EQ(panel->items().size(), 2u);
  auto first = panel->items()[0], second = panel->items()[1];
  EXPECT_EQ(first->title(), "Item 1");
  EXPECT_EQ(first->subtitle(), "Lock");
  EXPECT_EQ(second->subtitle(), "Bring glue");
  EXPECT_EQ(second->iconName(), "timer");
  EXPECT_EQ(second->timer().iconName(), "play.fill");
  EXPECT_NE(second->timer().progressBar(), nullptr);
  // Asks twice on purpose: the bar is made on the first read, and a second read must not make
  // another.
  EXPECT_EQ(second->timer().progressBar(), second->timer().progressBar());

  // The timer of an item out of focus asks for the agenda window and starts it.
  int executed = 0;
  std::vector<pub::AnyCancellable> subscriptions;
  panel->itemBeganExecutingPublisher().sink([&](const PFVoid&) { ++executed; }).storeIn(subscriptions);
  // Item 2 is out of focus and suspended, so the click first sends the message counted here and
  // then resumes the item, which gives it the focus. The second click finds it in focus and
  // running and just suspends it, so the count stays at 1.
  second->timer().interact();
  EXPECT_EQ(executed, 1);
  EXPECT_EQ(agenda->focusedItem(), agenda->items()[1]);
  EXPECT_EQ(second->timer().iconName(), "pause.fill");
  EXPECT_TRUE(second->isFocused());
  second->timer().interact();
  EXPECT_EQ(executed, 1) << "pausing the item in focus asks for nothing";
  EXPECT_EQ(second->timer().iconName(), "play.fill");

  // Edit opens an editor window on the document; again, it comes forward.
  auto edit = panel->header()->editMenu.sections().at(0).elements().at(0);
  EXPECT_EQ(edit.id(), "edit");
  // Needed before the editor opens: the hook puts the handed-over kind on the new window, and both
  // the check below and the search for an existing editor read that kind.
  showHandedOverKinds();
  const auto opened = app->windows()->openedCount();
  edit.select();
  PFRunMainLoopUntilIdle();
  ASSERT_EQ(app->windows()->openedCount(), opened + 1);
  auto editor = app->windows()->openWindows().back();
  // The kind is copied into a local that outlives the pointer taken from it two lines down.
  const auto editorKind = editor->kind();
  ASSERT_TRUE(editorKind.has_value());
  auto* kind = std::get_if<LVMWindowKind::AgendaEditor>(&editorKind->value);
  ASSERT_TRUE(kind != nullptr);
  EXPECT_EQ(kind->viewModel->agendaDocument()->fileURL(), document->fileURL());
  // The second choice finds the window of the first by the document's URL and activates it, so the
  // count of opened windows stays where it was.
  edit.select();
  PFRunMainLoopUntilIdle();
  EXPECT_EQ(app->windows()->openedCount(), opened + 1);

  // Panels are equal, and hash alike, by the agenda they show.
  auto other = Panel::make();
  // One panel has an agenda and the other has none, the case that compares unequal without asking
  // either agenda.
  EXPECT_FALSE(panel->isEqual(*other));
  other->setLiveAgenda(agenda);
  EXPECT_TRUE(panel->isEqual(*other));
  EXPECT_EQ(panel->hash(), other->hash());
  // Takes the agenda away from the second panel by hand. The session does not know this panel, so
  // closing the agenda below would not reach it.
  other->setLiveAgenda(nullptr);

  // Empties the session's own panel. Neither panel has an agenda now, which makes them equal and
  // gives both the hash 0.
  viewModel_->whiteboard()->closeAgenda();
  EXPECT_TRUE(panel->isEqual(*other)) << "neither shows an agenda";
  EXPECT_EQ(panel->hash(), other->hash());
  EXPECT_FALSE(panel->hasAgenda());
  EXPECT_FALSE(panel->header().has_value());
  EXPECT_TRUE(panel->items().empty());
  EXPECT_EQ(panel->noAgenda().title, "No Agenda");
}

// Follows one share action through the loss of a file, its replacement, a change from elsewhere
// and a removal. After the edits it compares both the open menu and the document, since a menu
// could look right while the document was not written.
TEST_F(LVMAgendaItemSheetTest, TheFilesMenuRepairsMissingFilesAndFollowsTheActionsFiles) {
  startArt("agenda-sheet-files");
  if (HasFatalFailure()) return;
  const PFURL one = handout("one.pdf"), two = handout("two.pdf"), spare = handout("spare.pdf");
  // Kept because the same asset is put back later, when its file is long deleted. An asset made at
  // that point would have no file to refer to.
  const auto twoAsset = asset(two);
  auto document = openSharing({asset(one), twoAsset});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  auto sheet = agendaWindow(agenda)->sheet();
  EXPECT_EQ(rowIds(*sheet), (std::vector<std::string>{"1+share", "1+share+SelectableDisclosure", "1+Advance", "1+Notes"}));
  auto filesRow = rowsOf<lvm_sheet::FilesRow>(*sheet).at(0);
  EXPECT_EQ(filesRow->title.value(), "Files");

  // Files: the desktop shows the files as a popover at the row; nothing is
  // pushed. Found files offer nothing here.
  filesRow->interact();
  const auto popover = sheet->popoverMenu();
  ASSERT_NE(popover, nullptr);
  EXPECT_EQ(sheet->stackContent(), (std::vector<Sheet::StackContent>{{Sheet::StackContent::Root{}}}));
  EXPECT_EQ(popover->sourceNavigationItem(), Sheet::StackContent{Sheet::StackContent::Root{}});
  auto menu = std::dynamic_pointer_cast<FilesMenu>(popover->secondaryMenuStack().at(0));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->popoverSourceViewId(), "1+share+SelectableDisclosure");
  EXPECT_EQ(fileNames(*menu), (std::vector<std::string>{"one.pdf", "two.pdf"}));
  // While the files are found, the rows have no options here, so what appears after the deletion
  // is due to the missing file.
  for (const auto& row : fileRows(*menu)) EXPECT_TRUE(optionTexts(*row).empty());

  // A file gone from its folder: the row is marked and offers Replace and Remove.
  std::filesystem::remove(two.path());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !optionTexts(*fileRows(*menu).at(1)).empty(); }));
  EXPECT_EQ(optionTexts(*fileRows(*menu).at(1)), (std::vector<std::string>{"Replace", "Remove"}));
  EXPECT_EQ(filesRow->disclosureImageName.value(), "exclamationmark.circle");
  const auto shareRow = rowsOf<lvm_sheet::ActionRow>(*sheet).at(0);
  EXPECT_TRUE(shareRow->commandEnabled.value()) << "one file is still there";
  EXPECT_EQ(shareRow->image.value(), lvm_sheet::ActionImage{lvm_sheet::ActionImage::Error{}});

  // Replace: one file, picked where the old one was; a file the action has
  // already, or no file, changes nothing; the picker stays until cancelled.
  choose(*fileRows(*menu).at(1), "Replace");
  const auto picker = sheet->documentPicker();
  ASSERT_NE(picker, nullptr);
  EXPECT_FALSE(picker->options().allowsMultipleSelection);
  ASSERT_TRUE(picker->options().directoryURL.has_value());
  // A trailing slash is added to both paths and both are normalised, so a difference in slashes
  // alone does not fail the comparison.
  EXPECT_EQ(std::filesystem::path(picker->options().directoryURL->path() + "/").lexically_normal(),
            std::filesystem::path(folder() + "/").lexically_normal());
  // Two picks that must change nothing: a file the action already has, which would otherwise be
  // listed twice, and an empty choice. The loop runs dry before the check, so a late write would
  // be noticed.
  picker->didPickDocumentsAt({one});
  picker->didPickDocumentsAt({});
  PFRunMainLoopUntilIdle();
  EXPECT_EQ(sharedFiles(*document), (std::vector<std::string>{"one.pdf", "two.pdf"}));
  // Two files come back although one was asked for. "spare.pdf" takes the place of "two.pdf" and
  // the second is left out, so the list stays at two files.
  picker->didPickDocumentsAt({spare, one});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fileNames(*menu) == std::vector<std::string>{"one.pdf", "spare.pdf"}; }));
  EXPECT_EQ(sharedFiles(*document), (std::vector<std::string>{"one.pdf", "spare.pdf"})) << "in the old file's place";
  EXPECT_EQ(sheet->documentPicker(), picker);
  picker->documentPickerWasCancelled();
  EXPECT_EQ(sheet->documentPicker(), nullptr);
  EXPECT_EQ(sheet->popoverMenu(), popover) << "the menu stays open";

  // The document changed from elsewhere: the open menu follows, missing
  // count included; Remove drops a missing file.
  auto changed = document->agenda()->mutableCopy();
  auto changedItem = changed->items()[0]->mutableItem();
  // Adds the lost file to the two present ones. The action keeps its id, so it replaces the old
  // one, and the menu must come to three rows with one error.
  auto threeFiles = sharedAssets(*document);
  threeFiles.push_back(twoAsset);
  changedItem->upsertAction(std::make_shared<MXKShareAgendaAction>("share", threeFiles, group(1, "ALL")));
  changed->upsertItem(changedItem);
  document->writeAgenda(changed);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fileRows(*menu).size() == 3 && menu->metadata()->errorCount() == 1; }));
  // Row 2 is the file just added, missing on disk and therefore offering Remove. Taking it out
  // leaves the two files from before.
  choose(*fileRows(*menu).at(2), "Remove");
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fileNames(*menu) == std::vector<std::string>{"one.pdf", "spare.pdf"}; }));
  EXPECT_EQ(sharedFiles(*document), (std::vector<std::string>{"one.pdf", "spare.pdf"}));

  // Show in Filescope reveals a file that is found.
  sheet->secondaryMenuSelectedContextMenuItem(
      menu, std::make_shared<LVMActionShareFileOptionsContextMenuItemViewModel>(LVMShareFileOption::showInFilescope),
      fileRows(*menu).at(0));
  ASSERT_EQ(app->workspace()->revealed().size(), 1u);
  EXPECT_EQ(app->workspace()->revealed()[0].path(), one.path());
}

// Runs the same set-up as a tablet. It wraps the primitives the parent makes, so apart from the
// replaced answers the class and the daemon are those of the desktop tests.
class LVMAgendaItemSheetTabletTest : public LVMAgendaItemSheetTest {
 protected:
  std::shared_ptr<MXKPrimitives> makePrimitives() override {
    return std::make_shared<LVMEditorTabletPrimitives>(LVMAgendaItemSheetTest::makePrimitives());
  }
};

// On the tablet the Files row pushes a file manager onto the sheet's stack where the desktop shows
// a popover. The test removes a missing file there, checks the document and returns to the sheet.
TEST_F(LVMAgendaItemSheetTabletTest, FilesPushTheFileManagerWhichWritesThroughTheLiveItemAndPopsBack) {
  startArt("agenda-sheet-files-tablet");
  if (HasFatalFailure()) return;
  const PFURL one = handout("one.pdf"), two = handout("two.pdf");
  auto document = openSharing({asset(one), asset(two)});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  auto sheet = agendaWindow(agenda)->sheet();
  rowsOf<lvm_sheet::FilesRow>(*sheet).at(0)->interact();
  EXPECT_EQ(sheet->popoverMenu(), nullptr);
  ASSERT_EQ(sheet->stackContent().size(), 2u);
  auto* pushed = std::get_if<Sheet::StackContent::FileManager>(&sheet->stackContent()[1].value);
  ASSERT_TRUE(pushed != nullptr && pushed->viewModel != nullptr);
  // Holds the view model itself. The pointer above leads into the stack's content and would dangle
  // once the stack is changed.
  const auto fileManager = pushed->viewModel;
  ASSERT_EQ(fileManager->detailRows().size(), 2u);

  // A file that is found has no buttons, so the wait ends when the row has noticed the loss. The
  // last button is then the one that removes the file.
  std::filesystem::remove(two.path());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !fileManager->detailRows().at(1)->buttons().empty(); }));
  fileManager->detailRows().at(1)->buttons().back()->select();  // Remove File
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fileManager->detailRows().size() == 1; }));
  EXPECT_EQ(sharedFiles(*document), (std::vector<std::string>{"one.pdf"}));
  // The first pair of brackets fetches the handler and the second calls it, as the file manager's
  // view does on closing. Just the root is left on the stack.
  fileManager->dismissalHandler()();
  EXPECT_EQ(sheet->stackContent(), (std::vector<Sheet::StackContent>{{Sheet::StackContent::Root{}}}));
}

// What the published-value checks compare of the panel's and the sheet's
// values.
PFValue progressValue(const LVMProgressBarViewModel::Progress& progress) {
  return PFValue(PFValue::Array{PFValue(static_cast<std::int64_t>(progress.kind)),
                                PFValue(static_cast<double>(progress.rawValue()))});
}

// Covers both ends of the movement and its length in time. A bar that ends at the same point but
// gets there at another speed is thus a change.
PFValue stateValue(const LVMProgressBarViewModel::State& state) {
  return PFValue(PFValue::Array{PFValue(static_cast<std::int64_t>(state.kind)), progressValue(state.from),
                                progressValue(state.to), PFValue(state.duration)});
}

// Compares which kind of content is shown and not the content: 0 for nothing, 1 for the browser, 2
// for an alert. Going from one alert to another would not count as a change.
PFValue modalValue(const Panel::ModalContent& content) { return PFValue(static_cast<std::int64_t>(content.index())); }

// The title stands for the whole header, because the menu consists of handlers that can't be
// compared.
PFValue headerValue(const std::optional<Panel::Header>& header) {
  return header ? PFValue(header->title) : PFValue();
}

// Leaves out the button's handler for the same reason, so a button replaced by one with the same
// icon and state is no change.
PFValue buttonValue(const Sheet::ControlPanel::Button& button) {
  return PFValue(PFValue::Array{PFValue(button.iconName), PFValue(button.isEnabled)});
}

// Ids in their order are compared instead of row objects, so two lists with the same ids count as
// equal even if a row was made anew.
PFValue rowIdsValue(const std::vector<Sheet::DetailRow>& rows) {
  PFValue::Array ids;
  for (const auto& row : rows) ids.push_back(PFValue(lvm_sheet::rowId(row)));
  return PFValue(std::move(ids));
}

// The sidebar's agenda segment: the header follows the agenda, each row its
// item's focus and its timer's state, and closing the agenda empties it.
TEST_F(LVMAgendaItemSheetTest, TheSidebarPanelAndItsRowsPublishWhatTheyAreComputedFrom) {
  startArt("agenda-published-sidebar");
  if (HasFatalFailure()) return;
  auto withNotes = item("2", PFValue(60.0))->mutableItem();
  withNotes->setNotes(std::make_shared<PFAttributedString>("Bring glue\nand scissors"));
  auto document =
      openAgenda("Sidebar", {item("1", PFValue(60.0), false, 0, {std::make_shared<MXKLockAgendaAction>("lock", group(1, "ALL"))}),
                             withNotes});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  auto sidebar = std::dynamic_pointer_cast<LVMConcreteClassSessionViewModel>(viewModel_)->sidebarViewModel();
  auto panel = std::dynamic_pointer_cast<Panel>(sidebar->agendaViewModel());
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->items().size(), 2u);

  // A row's values, read from the row the panel shows now.
  const auto row = [panel](std::size_t index) { return panel->items().at(index); };
  const auto rowValues = [&](std::size_t index, const std::string& name) {
    // Six values for each row, named after the row so that a step can tell "first.isFocused" from
    // "second.isFocused". The last two belong to the row's timer; asking for the bar's state also
    // makes the bar.
    return std::vector<LVMPublishedValue>{
        lvmPublished(name + ".iconName", [=] { return row(index)->iconNamePublisher(); },
                     [=] { return row(index)->iconName(); }),
        lvmPublished(name + ".title", [=] { return row(index)->titlePublisher(); }, [=] { return row(index)->title(); }),
        lvmPublished(name + ".subtitle", [=] { return row(index)->subtitlePublisher(); },
                     [=] { return row(index)->subtitle(); }),
        lvmPublished(name + ".isFocused", [=] { return row(index)->isFocusedPublisher(); },
                     [=] { return row(index)->isFocused(); }),
        lvmPublished(name + ".timer.iconName", [=] { return row(index)->timer().iconNamePublisher(); },
                     [=] { return row(index)->timer().iconName(); }),
        lvmPublished(name + ".timer.progressBar.state", [=] { return row(index)->timer().progressBar()->statePublisher(); },
                     [=] { return row(index)->timer().progressBar()->state(); }, stateValue),
    };
  };
  std::vector<LVMPublishedValue> values = {
      lvmPublished("hasAgenda", [=] { return panel->hasAgendaPublisher(); }, [=] { return panel->hasAgenda(); }),
      lvmPublished("header", [=] { return panel->headerPublisher(); }, [=] { return panel->header(); }, headerValue),
      lvmPublished("items", [=] { return panel->itemsPublisher(); }, [=] { return panel->items(); }),
      lvmPublished("modalContent", [=] { return panel->modalContentPublisher(); }, [=] { return panel->modalContent(); },
                   modalValue),
  };
  // Adds the rows' values to the panel's four, which makes 4 + 2 * 6 = 16 values watched in the
  // steps below.
  for (auto rows : {rowValues(0, "first"), rowValues(1, "second")}) values.insert(values.end(), rows.begin(), rows.end());

  // What the rows show at first, before anything moves.
  EXPECT_EQ(row(0)->subtitle(), "Lock");
  EXPECT_EQ(row(1)->iconName(), "timer");
  EXPECT_EQ(row(1)->subtitle(), "Bring glue");

  std::shared_ptr<Panel::Item> closedRow;
  const auto figures = lvmCheckPublishedValues({
      "LVMClassSessionSidebarAgendaViewModel",
      values,
      {
          {"the teacher starts the second item from its timer",
           [&] {
             // The click gives item 2 the focus and starts it. The second line checks that the
             // main loop really came to rest, so that late messages still fall into this step.
             row(1)->timer().interact();
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
             ASSERT_EQ(agenda->focusedItem(), agenda->items()[1]);
           },
           {"second.isFocused"},
           // Its timer is made, then runs.
           {"second.timer.iconName", "second.timer.progressBar.state"},
           // Each item looks at the focus again, also the one it left.
           {"first.isFocused", "first.timer.iconName", "first.timer.progressBar.state"}},
          {"a second of the countdown passes", [&] { tick(1); }, {}, {}, {"second.timer.progressBar.state"}},
          {"the teacher pauses it", [&] { row(1)->timer().interact(); },
           {"second.timer.iconName", "second.timer.progressBar.state"}},
          {"the teacher resumes it", [&] { row(1)->timer().interact(); },
           {"second.timer.iconName", "second.timer.progressBar.state"}},
          {"the teacher asks for the agenda library", [&] { panel->noAgenda().select(); }, {"modalContent"}},
          {"the class closes the agenda",
           [&] {
             // Keeps the first row alive beyond the closing, when the panel lets go of its rows.
             closedRow = row(0);
             viewModel_->whiteboard()->closeAgenda();
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           {"hasAgenda", "header", "items"},
           {},
           // The closed agenda stops its timers on the rows it drops.
           {"first.timer.iconName", "second.timer.iconName", "first.timer.progressBar.state",
            "second.timer.progressBar.state"}},
      },
  });
  EXPECT_FALSE(panel->hasAgenda());
  EXPECT_FALSE(panel->header().has_value());
  RecordProperty("publishedValues", static_cast<int>(figures));
}

// The item sheet of the agenda window: its rows follow the cursor, the
// control panel its place in the agenda and its item's timer, and the notes
// row tells it when the teacher edits.
TEST_F(LVMAgendaItemSheetTest, TheItemSheetAndItsControlPanelPublishWhatTheyAreComputedFrom) {
  startArt("agenda-published-sheet");
  if (HasFatalFailure()) return;
  // Item 1 counts down from 60 seconds and item 2 is a stopwatch, so paging between them also
  // changes which timer the control panel has to show.
  auto document = openAgenda("Sheet", {item("1", PFValue(60.0)), item("2", PFValue(), true)});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  // Held in a local for the length of the test, as the window is the sheet's delegate.
  auto window = agendaWindow(agenda);
  auto sheet = window->sheet();
  auto& panel = sheet->controlPanel();
  const auto notes = [&] { return rowsOf<lvm_sheet::NotesRow>(*sheet).at(0); };
  ASSERT_EQ(rowsOf<lvm_sheet::NotesRow>(*sheet).size(), 1u);
  // Objects are compared as such, not by what they contain: another timer or picker counts as a
  // new value.
  const auto pointer = [](const auto& value) { return lvm_observableValue(value); };

  const auto figures = lvmCheckPublishedValues({
      "LVMAgendaItemSheetViewModel",
      {
          lvmPublished("detailRows", [=] { return sheet->detailRowsPublisher(); }, [=] { return sheet->detailRows(); },
                       rowIdsValue),
          lvmPublished("isEditingNotes", [=] { return sheet->isEditingNotesPublisher(); },
                       [=] { return sheet->isEditingNotes(); }),
          lvmPublished("modalContent", [=] { return sheet->modalContentPublisher(); },
                       [=] { return sheet->modalContent(); },
                       [](const Sheet::ModalContent& content) { return PFValue(static_cast<std::int64_t>(content.index())); }),
          lvmPublished("stackContent", [=] { return sheet->stackContentPublisher(); }, [=] { return sheet->stackContent(); },
                       [](const std::vector<Sheet::StackContent>& stack) { return PFValue(static_cast<std::int64_t>(stack.size())); }),
          lvmPublished("popoverMenu", [=] { return sheet->popoverMenuPublisher(); }, [=] { return sheet->popoverMenu(); },
                       [](const std::shared_ptr<Sheet::PopoverMenu>& menu) { return PFValue(menu != nullptr); }),
          lvmPublished("documentPicker", [=] { return sheet->documentPickerPublisher(); },
                       [=] { return sheet->documentPicker(); }, pointer),
          lvmPublished("controlPanel.leadingButton", [&] { return panel.leadingButton.publisher(); },
                       [&] { return panel.leadingButton.value(); }, buttonValue),
          lvmPublished("controlPanel.trailingButton", [&] { return panel.trailingButton.publisher(); },
                       [&] { return panel.trailingButton.value(); }, buttonValue),
          lvmPublished("controlPanel.actionButton", [&] { return panel.actionButton.publisher(); },
                       [&] { return panel.actionButton.value(); }, buttonValue),
          lvmPublished("controlPanel.countdownTimer", [&] { return panel.countdownTimer.publisher(); },
                       [&] { return panel.countdownTimer.value(); }, pointer),
          lvmPublished("controlPanel.currentPage", [&] { return panel.currentPage.publisher(); },
                       [&] { return panel.currentPage.value(); }),
          lvmPublished("controlPanel.numberOfPages", [&] { return panel.numberOfPages.publisher(); },
                       [&] { return panel.numberOfPages.value(); }),
      },
      {
          {"the teacher starts editing the notes", [&] { notes()->editingDidBegin(); }, {"isEditingNotes"}},
          {"the teacher ends editing them", [&] { notes()->editingDidEnd(); }, {"isEditingNotes"}},
          {"the teacher starts the item from the panel", [&] { panel.actionButton.value().interact(); }, {},
           {"controlPanel.actionButton"}},
          {"the teacher pages to the next item",
           [&] {
             panel.trailingButton.value().interact();
             ASSERT_EQ(sheet->cursor(), agenda->items()[1]);
           },
           {"detailRows", "controlPanel.countdownTimer", "controlPanel.currentPage"},
           {"controlPanel.leadingButton", "controlPanel.trailingButton", "controlPanel.actionButton"},
           {"controlPanel.numberOfPages"}},
          {"the teacher pages back", [&] { panel.leadingButton.value().interact(); },
           {"detailRows", "controlPanel.countdownTimer", "controlPanel.currentPage"},
           {"controlPanel.leadingButton", "controlPanel.trailingButton", "controlPanel.actionButton"},
           {"controlPanel.numberOfPages"}},
          {"the document loses its second item",
           [&] {
             // Writes an agenda with item 1 alone. The sheet was paged back to that item in the
             // step before, so the cursor's own item survives and just its surroundings change.
             auto value = document->agenda()->mutableCopy();
             value->setItems({value->items()[0]});
             document->writeAgenda(value);
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           {"controlPanel.numberOfPages"},
           {"controlPanel.leadingButton", "controlPanel.trailingButton", "controlPanel.currentPage"},
           {"detailRows", "controlPanel.actionButton", "controlPanel.countdownTimer"}},
      },
  });
  EXPECT_EQ(panel.numberOfPages.value(), 1);
  // The remaining item is now the last one too, so there is nothing to page to.
  EXPECT_FALSE(panel.trailingButton.value().isEnabled);
  RecordProperty("publishedValues", static_cast<int>(figures));
}

// The detail rows of a running item's sheet bound as their views bind to
// them: the share action's row and its files row follow the files on disk,
// the auto-advance row the item's flag, the notes row its typed body. The
// share row's command stays usable while one file is there.
TEST_F(LVMAgendaItemSheetTest, TheDetailRowsPublishWhatTheirActionAndItemChange) {
  startArt("agenda-published-rows");
  if (HasFatalFailure()) return;
  const PFURL one = handout("rows-one.pdf"), two = handout("rows-two.pdf");
  auto document = openSharing({asset(one), asset(two)});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  auto sheet = agendaWindow(agenda)->sheet();
  ASSERT_EQ(rowIds(*sheet), (std::vector<std::string>{"1+share", "1+share+SelectableDisclosure", "1+Advance", "1+Notes"}));
  // The rows are looked up at each use, and the lambdas hold a copy of the sheet pointer, so they
  // stay valid wherever the check keeps them.
  const auto share = [=] { return rowsOf<lvm_sheet::ActionRow>(*sheet).at(0); };
  const auto files = [=] { return rowsOf<lvm_sheet::FilesRow>(*sheet).at(0); };
  const auto advance = [=] { return rowsOf<lvm_sheet::AdvanceRow>(*sheet).at(0); };
  const auto notes = [=] { return rowsOf<lvm_sheet::NotesRow>(*sheet).at(0); };
  // Compares which sort of image the row shows, such as the error mark, and not the image itself.
  const auto image = [](const lvm_sheet::ActionImage& value) { return PFValue(static_cast<std::int64_t>(value.value.index())); };
  const auto body = [](const MXKAttributedStringRef& text) { return text ? PFValue(text->string()) : PFValue(); };
  // The files are looked up after the row is made. Waiting for a title that begins with "Share: "
  // lets that first look-up finish, so that its changes do not fall into the first step.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return share()->title.value().rfind("Share: ", 0) == 0; }));
  // The names of the values of both rows that belong to the share action. A write of the document
  // updates them together, as the step with auto advance expects.
  const std::set<std::string> actionRows = {"share.title", "share.commandTitle", "share.commandEnabled", "share.subtitle",
                                            "share.image", "files.title", "files.systemImageName",
                                            "files.disclosureImageName"};
  // Takes the set by value and returns the enlarged copy, so actionRows itself stays as it is.
  const auto with = [](std::set<std::string> names, const std::string& more) {
    names.insert(more);
    return names;
  };

  const auto figures = lvmCheckPublishedValues({
      "LVMAgendaItemSheetViewModel's detail rows",
      {
          lvmPublished("share.title", [=] { return share()->title.publisher(); }, [=] { return share()->title.value(); }),
          lvmPublished("share.commandTitle", [=] { return share()->commandTitle.publisher(); },
                       [=] { return share()->commandTitle.value(); }),
          lvmPublished("share.commandEnabled", [=] { return share()->commandEnabled.publisher(); },
                       [=] { return share()->commandEnabled.value(); }),
          lvmPublished("share.subtitle", [=] { return share()->subtitle.publisher(); },
                       [=] { return share()->subtitle.value(); }),
          lvmPublished("share.image", [=] { return share()->image.publisher(); }, [=] { return share()->image.value(); },
                       image),
          lvmPublished("files.title", [=] { return files()->title.publisher(); }, [=] { return files()->title.value(); }),
          lvmPublished("files.systemImageName", [=] { return files()->systemImageName.publisher(); },
                       [=] { return files()->systemImageName.value(); }),
          lvmPublished("files.disclosureImageName", [=] { return files()->disclosureImageName.publisher(); },
                       [=] { return files()->disclosureImageName.value(); }),
          lvmPublished("advance.isEnabled", [=] { return advance()->isEnabledPublisher(); },
                       [=] { return advance()->isEnabled(); }),
          lvmPublished("notes.body", [=] { return notes()->bodyPublisher(); }, [=] { return notes()->body(); }, body),
      },
      {
          {"one of the two files is deleted",
           [&] {
             std::filesystem::remove(two.path());
             // The files row gets its mark once the loss is noticed. The loop then runs until
             // idle, so that the answer for the file still present comes within this step too.
             ASSERT_TRUE(PFRunMainLoopUntil([&] { return files()->disclosureImageName.value().has_value(); }));
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           // Both files are looked for again: the rows follow each answer,
           // the missing one last. The command stays usable: its flag may
           // be told again.
           {}, {"share.title", "share.image", "files.disclosureImageName"}, {"share.commandEnabled"}},
          {"the other file is deleted too",
           [&] {
             // With the second file gone nothing is left to share, and the command is expected to
             // become disabled. The first deletion left one file and the command stayed on.
             std::filesystem::remove(one.path());
             ASSERT_TRUE(PFRunMainLoopUntil([&] { return !share()->commandEnabled.value(); }));
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           {"share.title", "share.commandEnabled"}, {}, {"share.image", "files.disclosureImageName"}},
          {"the teacher turns on auto advance",
           [&] {
             advance()->setEnabled(true);
             // Waits for the document and not for the row, whose flag may change sooner. The flag
             // comes back from the document as an update of the rows, and that belongs to this
             // step as well.
             ASSERT_TRUE(PFRunMainLoopUntil([&] { return document->agenda()->items().at(0)->autoAdvance(); }));
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           // The document's write comes back and updates the rows in place,
           // the notes with it.
           {"advance.isEnabled"}, {}, with(actionRows, "notes.body")},
          {"the teacher types in the notes",
           [&] { notes()->updateBody(std::make_shared<PFAttributedString>("Aprons on")); },
           {"notes.body"}},
      },
  });
  // Both files were deleted in the steps above, and the title still counts them after the later
  // writes.
  EXPECT_EQ(share()->title.value(), "2 Missing Files");
  RecordProperty("publishedValues", static_cast<int>(figures));
}

}  // namespace
