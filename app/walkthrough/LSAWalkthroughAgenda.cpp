// The walk-through's agenda: the teacher makes an agenda in the home's
// library (Create Agenda, its name typed into the prompt), titles it and its
// first item and gives the item a Lock for all students in the editor window, opens it
// from the running class's sidebar ("Open Agenda" and the library as a
// pop-up), and runs the item's Lock from the item sheet of the agenda window
// the class opens beside its own. The progress sheet the view would show
// runs the action; every device reports itself locked.

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/actions/LVMActionKindViewModels.h"
#include "LessonaryViewModelKit/agenda_actions/actions/LVMAgendaActionViewModel.h"
#include "LessonaryViewModelKit/agenda_actions/inspector/LVMInspectorDetailsViewModel.h"
#include "LessonaryViewModelKit/agenda_actions/inspector/LVMInspectorViewModel.h"
#include "LessonaryViewModelKit/agenda_editor/container/LVMAgendaEditorContainerViewModel.h"
#include "LessonaryViewModelKit/agenda_editor/list/LVMAgendaEditorViewModel.h"
#include "LessonaryViewModelKit/agenda_editor/rows/LVMAgendaItemViewModel.h"
#include "LessonaryViewModelKit/agenda_library/browser/LVMAgendaBrowserViewModel.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMNewAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSectionViewModel.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowKind.h"
#include "LessonaryViewModelKit/live_agenda/actions/LVMLiveAgendaItemAction.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMConcreteLiveAgenda.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMLiveAgendaItem.h"
#include "LessonaryViewModelKit/live_agenda/sheet/LVMAgendaItemSheetViewModel.h"
#include "LessonaryViewModelKit/live_agenda/sidebar/LVMClassSessionSidebarAgendaViewModel.h"
#include "LessonaryViewModelKit/live_agenda/window/LVMAgendaWindowViewModel.h"
#include "LessonaryViewModelKit/members/grid/LVMConcreteClassMemberGridViewModel.h"
#include "LessonaryViewModelKit/members/selection/LVMClassMemberSelectionController.h"
#include "LessonaryViewModelKit/session/factory/LVMConcreteClassSessionViewModel.h"
#include "LessonaryViewModelKit/session/progress/LVMConcreteActionProgressViewModel.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionWhiteboard.h"
#include "LessonaryViewModelKit/shell/home/LVMHomeViewModel.h"
#include "MentorixKit/agenda_model/MXKAgenda.h"
#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "MentorixKit/client/MXKActionItem.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "app/LSAStandInApp.h"
#include "app/LSAWindow.h"
#include "app/LSAWindowPrimitives.h"
#include "app/walkthrough/LSAWalkthrough.h"
#include "platform/foundation/PFRunLoop.h"

namespace lsa_walkthrough {
namespace {

using Browser = LVMAgendaBrowserViewModel;
using Container = LVMAgendaEditorContainerViewModel;
using Sheet = LVMAgendaItemSheetViewModel;
using Menu = std::shared_ptr<LVMSecondaryMenuViewModel>;

// One constant is typed into the prompt, set as the agenda's title, compared with the editor
// window's title and looked up in both libraries. The lookups are exact, so if the prompt's
// sanitizer altered this name, the library would never seem to list the agenda.
constexpr const char* kAgendaName = "Pendulum";
constexpr const char* kItemTitle = "Lock and listen";

// Goes through the identifiers in sorted order and returns the first agenda whose title matches
// exactly, so of two agendas with one title the earlier identifier wins. An empty string means not
// listed yet, and callers poll until it is non-empty. The isAgenda test is there because the same
// collection also holds other rows, such as Create Agenda.
std::string browserIdentifierNamed(const Browser& browser, const std::string& name) {
  for (const auto& identifier : browser.collection()->sortedIdentifiers())
    if (auto item = browser.collection()->itemWith(identifier); item && item->isAgenda() && item->title == name)
      return identifier;
  return {};
}

// The view model of the first open window of a kind (a window hands out a
// copy of its kind), or none.
template <class Kind>
decltype(Kind::viewModel) windowOf(LSAStandInApp& app) {
  // The kind is held in a local because get_if returns a pointer into it, and the view model is
  // copied out before that local goes away. With several windows of one kind open, the first in
  // openWindows order wins.
  for (const auto& window : app.windows()->openWindows())
    if (const auto kind = window->kind())
      if (const auto* found = std::get_if<Kind>(&kind->value)) return found->viewModel;
  return nullptr;
}

// The menu in front of the editor inspector's popover, and its row of a name.
Menu frontMenu(const Container& container) {
  // Null covers three cases: the inspector is of another type, no popover is open, or the menu
  // stack is empty. The last menu on the stack is the one in front, so fetch it again after a
  // choice instead of keeping an old one.
  auto pane = std::dynamic_pointer_cast<LVMInspectorViewModel>(container.inspectorViewModel());
  if (!pane || !pane->navigationViewModel().popoverMenu()) return nullptr;
  const auto stack = pane->navigationViewModel().popoverMenu()->secondaryMenuStack();
  return stack.empty() ? nullptr : stack.back();
}
// A null menu gives a null row, so a wait can nest this around frontMenu and go on polling while
// no menu is open. The first row with exactly this description wins, in section order.
std::shared_ptr<LVMSecondaryMenuItemViewModel> menuRow(const Menu& menu, const std::string& description) {
  if (!menu) return nullptr;
  for (const auto& section : menu->sectionViewModels())
    for (const auto& row : section->itemViewModels())
      if (row->description() == description) return row;
  return nullptr;
}
// Does not wait: the menu must already be in front and hold the row, or the walk ends here. A
// caller whose menu may take time to fill waits for the row first, as editAgenda does for "All
// Students".
void choose(const Container& container, const std::string& description) {
  auto menu = frontMenu(container);
  check(menu != nullptr, "no menu opened for \"" + description + "\"");
  auto row = menuRow(menu, description);
  const std::string title = menu->title().value_or("");
  check(row != nullptr, "the menu \"" + title + "\" has no \"" + description + "\"");
  show("menu \"" + title + "\": " + description);
  row->select();
}

// The library's Create Agenda and the name prompt; the editor window opens.
std::shared_ptr<Container> createAgenda(LSAStandInApp& app, LVMHomeViewModel& home) {
  home.viewAgendas();
  auto browser = home.agendaBrowser();
  check(browser != nullptr, "the home has no agenda library");
  // No view is on screen to make this call, so the walk makes it before waiting for the
  // collection's rows.
  browser->viewWillAppear();
  waitFor([&] { return browser->collection()->itemWith(LVMAgendaCollection::createItemIdentifier).has_value(); },
          "the library never showed its Create Agenda row");
  browser->openItemWith(LVMAgendaCollection::createItemIdentifier);
  auto* content = std::get_if<Browser::AlertContent>(&browser->modalContent());
  const auto* prompt = content ? std::get_if<LVMNewAlertViewModel::TextField>(&content->viewModel->kind()) : nullptr;
  check(prompt != nullptr, "Create Agenda showed no name prompt");
  show("Create Agenda: \"" + content->viewModel->title() + "\" [" + prompt->initialText + "], typed \"" + kAgendaName + "\"");
  // As the UI kit confirms a prompt; the alert stays alive while it runs.
  auto alert = content->viewModel;
  // The sanitizer is optional. Where there is one, its result is what gets validated and
  // confirmed, in that order, as opposed to the raw name.
  const std::string typed = prompt->textEditingSanitizationHandler ? prompt->textEditingSanitizationHandler(kAgendaName) : kAgendaName;
  check(prompt->textValidationHandler(typed), "the prompt refuses \"" + typed + "\"");
  // The prompt pointer reaches into the alert's view model. Selecting confirm may clear the
  // browser's modal content, and the shared pointer taken above then keeps the prompt valid for
  // the text handler that follows.
  prompt->confirm.select();
  prompt->confirmTextHandler(typed);
  waitFor([&] { return windowOf<LVMWindowKind::AgendaEditor>(app) != nullptr; }, "no editor window opened");
  auto container = windowOf<LVMWindowKind::AgendaEditor>(app);
  waitFor([&] { return !browserIdentifierNamed(*browser, kAgendaName).empty(); }, "the library does not list the agenda");
  // A window without a toolbar yields an empty title, which then fails the check below instead of
  // dereferencing null.
  const std::string windowTitle = container->toolbar() ? container->toolbar()->title() : std::string();
  show("the library lists \"" + std::string(kAgendaName) + "\"; its editor window opened: \"" + windowTitle + "\"");
  check(windowTitle == kAgendaName, "the editor window is titled \"" + windowTitle + "\"");
  return container;
}

// The agenda titled after its file and its first item titled, with a Lock
// of all students.
void editAgenda(Container& container) {
  const auto& list = container.editorViewModel();
  const auto& title = list->titleViewModel();
  title->setTitle(kAgendaName);
  title->saveData();
  // Reads the document's agenda and not the title view model, so it shows that the edit got past
  // the editor's own state.
  check(container.agendaDocument()->agenda()->title() == kAgendaName, "the title never reached the agenda");
  show("title: \"" + title->title() + "\"");
  // An item is created just when the new agenda came without one. Either way one item is expected:
  // walkAgenda later insists that the running agenda holds exactly one.
  if (list->items().empty()) container.createItem();
  check(!list->items().empty(), "the agenda has no item");
  auto row = list->items().front();
  row->setTitle(kItemTitle);
  row->saveData();
  show("item 1: \"" + row->title() + "\"");
  auto details = std::dynamic_pointer_cast<LVMInspectorDetailsViewModel>(container.inspectorViewModel()->detailsViewModel());
  check(details != nullptr && !details->sectionViewModels().empty(), "the inspector shows no item");
  // Relies on Add Action being the last row of the last section. If another kind of row stood
  // there, the cast would give null and the check would end the walk.
  auto add = std::dynamic_pointer_cast<LVMAddActionViewModel>(details->sectionViewModels().back()->itemViewModels().back());
  check(add != nullptr, "the inspector has no Add Action row");
  add->select();
  choose(container, "Lock");
  auto lockAdded = [&] {
    // Fetched anew on each poll from the document, not from the inspector. Exactly one action is
    // required, so an item that already carried an action would keep this false after the Lock is
    // added.
    const auto& items = container.agendaDocument()->agenda()->items();
    return !items.empty() && items.front()->actions().size() == 1;
  };
  waitFor(lockAdded, "the Lock never reached the agenda");
  auto slot = details->actionViewModels().at(0);
  slot->actionGroupViewModel()->select();
  // Selecting the group opens another menu, which may not be in front or filled at once. Since
  // choose does not wait, the wait has to come before it.
  waitFor([&] { return menuRow(frontMenu(container), "All Students") != nullptr; }, "the group menu has no All Students");
  choose(container, "All Students");
  waitFor([&] {
    // Slot 0 is asked for again on every poll, so the test does not depend on the earlier slot
    // object still being the current one. A missing secondary text compares unequal and the wait
    // goes on.
    const auto snapshot = details->actionViewModels().at(0)->snapshotViewModel();
    return snapshot.secondaryText() == std::optional<std::string>("All Students");
  }, "the Lock is not aimed at all students");
  const auto snapshot = details->actionViewModels().at(0)->snapshotViewModel();
  show("its action: " + snapshot.primaryText().value_or("?") + " — " + snapshot.secondaryText().value_or("?"));
}

// The sidebar's "Open Agenda" and the library as a pop-up.
void openFromSidebar(LVMConcreteClassSessionViewModel& window) {
  auto panel = std::dynamic_pointer_cast<LVMClassSessionSidebarAgendaViewModel>(window.sidebarViewModel()->agendaViewModel());
  check(panel != nullptr, "the class's sidebar has no agenda panel");
  const auto& none = panel->noAgenda();
  show("sidebar: " + none.title + " [" + none.buttonTitle + "]");
  none.select();
  auto* shown = std::get_if<std::shared_ptr<Browser>>(&panel->modalContent());
  check(shown != nullptr && *shown != nullptr, "Open Agenda showed no library");
  // Copied so that the library stays alive when opening the agenda changes the panel's modal
  // content, into which shown points.
  auto picker = *shown;
  picker->viewWillAppear();
  // This browser is a different object from the home's, so it needs its own viewWillAppear and its
  // own wait, and the identifier is looked up in it and not carried over.
  waitFor([&] { return !browserIdentifierNamed(*picker, kAgendaName).empty(); }, "the pop-up library does not list the agenda");
  show("the pop-up library, chosen: " + std::string(kAgendaName));
  picker->openItemWith(browserIdentifierNamed(*picker, kAgendaName));
  waitFor([&] { return window.whiteboard()->liveAgenda() != nullptr; }, "the class never ran the agenda");
  check(panel->header().has_value(), "the sidebar shows no agenda");
  show("sidebar: " + panel->header()->title);
  for (const auto& item : panel->items()) show("  " + item->title() + (item->isFocused() ? "  [focused]" : ""));
}

void showSheet(Sheet& sheet, const LVMConcreteLiveAgenda& agenda) {
  show("agenda window \"" + agenda.title() + "\", item sheet \"" + sheet.toolbarTitle().value_or("") + "\"");
  // Items are compared by identity, not by title. The one item of this walk is both focused and
  // shown, so its line ends with both marks.
  for (const auto& item : agenda.items())
    show("  item: " + item->title() + (item == agenda.focusedItem() ? "  [focused]" : "") +
         (item == sheet.cursor() ? "  [shown]" : ""));
  for (const auto& row : sheet.detailRows()) {
    if (const auto* action = std::get_if<std::shared_ptr<lvm_sheet::ActionRow>>(&row))
      show("  action: " + (*action)->title.value() + " — " + (*action)->subtitle.value().value_or("") + "  [" +
           (*action)->commandTitle.value() + ((*action)->commandEnabled.value() ? "" : " (off)") + "]");
    else if (const auto* advance = std::get_if<std::shared_ptr<lvm_sheet::AdvanceRow>>(&row))
      show("  " + (*advance)->title() + ": " + ((*advance)->isEnabled() ? "on" : "off"));
    else if (const auto* notes = std::get_if<std::shared_ptr<lvm_sheet::NotesRow>>(&row))
      show("  " + (*notes)->title());
  }
}

// The first action row's command, run as the view runs it: with the
// progress sheet of what the row hands over.
void runFirstAction(Sheet& sheet, LVMConcreteClassSessionViewModel& window, int count) {
  std::shared_ptr<lvm_sheet::ActionRow> first;
  // Goes through every row but keeps the first action; later ones are passed over because first is
  // already set.
  for (const auto& row : sheet.detailRows())
    if (const auto* action = std::get_if<std::shared_ptr<lvm_sheet::ActionRow>>(&row); action && !first) first = *action;
  check(first != nullptr, "the item sheet shows no action");
  check(first->commandEnabled.value(), "the action's command is off");
  first->interact();
  waitFor([&] { return std::holds_alternative<Sheet::ActionProgress>(sheet.modalContent()); }, "the action brought up no progress");
  // A copy, so the item and the selection controller remain in hand while the main loop runs
  // below, even if the sheet's modal content changes.
  const auto progress = std::get<Sheet::ActionProgress>(sheet.modalContent());
  const auto& members = progress.selectionController->selectedClassMembers();
  // The count proves that "All Students" was resolved to the whole class: with three students, a
  // group of two ends the walk here, before the action runs.
  check(members.size() == static_cast<std::size_t>(count), "the action's group holds " + std::to_string(members.size()) + " students");
  const auto& controller = window.classSessionController();
  auto shown = LVMConcreteActionProgressViewModel::make(progress.item->actionTitle(), progress.item->operation(), true,
                                                        controller, members, controller->course());
  // An enabled finish button says that the action is over, not that it worked, so the state is
  // checked separately afterwards.
  waitFor([&] { return shown->isFinishButtonEnabled(); }, "the progress sheet never finished");
  show("progress sheet \"" + shown->title() + "\": " + shown->statusText() + " [" + shown->finishButtonTitle() + "]");
  check(shown->state() == LVMActionProgressState::Succeeded, "the progress sheet reports " + shown->statusText());
  // Only the start of the text is fixed: for a count of 3 it must begin with "Locked 3", and
  // whatever follows is left open.
  check(shown->statusText().starts_with("Locked " + std::to_string(count)), "expected \"Locked " + std::to_string(count) + " …\"");
  sheet.setModalContent({});
}

}  // namespace

void walkAgenda(LSAStandInApp& app, LVMHomeViewModel& home, LVMConcreteClassSessionViewModel& window, int count) {
  step("An agenda made in the home's library");
  // The order matters: the Lock must be in the agenda before the class opens it, because the item
  // sheet later takes its action row from there.
  auto container = createAgenda(app, home);
  editAgenda(*container);

  step("The agenda opened in the class");
  openFromSidebar(window);
  waitFor([&] { return windowOf<LVMWindowKind::AgendaDetail>(app) != nullptr; }, "the class opened no agenda window");
  auto agendaWindow = windowOf<LVMWindowKind::AgendaDetail>(app);
  auto sheet = agendaWindow->sheet();
  // Called by hand in the view's place, before the agenda, cursor and rows are read.
  sheet->viewDidAppear();
  auto agenda = sheet->liveAgenda();
  // The size test comes first, so front() is not reached on an empty agenda.
  check(agenda->items().size() == 1 && agenda->focusedItem() == agenda->items().front(), "the first item is not in focus");
  check(sheet->cursor() == agenda->focusedItem(), "the sheet does not show the focused item");
  showSheet(*sheet, *agenda);

  step("The first item's action: Lock on All Students");
  runFirstAction(*sheet, window, count);
  // The progress sheet's success is the teacher's side of the story; this waits for each student's
  // own lock state and tile as well.
  waitForEveryDeviceLocked(window);
  show("every device reports itself locked:");
  showTiles(*window.classMemberGridViewModel());
}

namespace {

// Both sides must agree: a student whose lock state is 3 but whose tile has no status yet still
// gives false. With no members and no tiles the answer is true.
bool everyDeviceLocked(LVMConcreteClassSessionViewModel& window) {
  for (const auto& member : window.classMembers())
    if (member->backingClassMember()->lockState() != 3) return false;
  for (const auto& cell : window.classMemberGridViewModel()->classMemberCells())
    if (!cell->viewModel()->status() || cell->viewModel()->status()->text() != "Locked") return false;
  return true;
}

}  // namespace

void waitForEveryDeviceLocked(LVMConcreteClassSessionViewModel& window) {
  // Runs the loop directly and not through waitFor, which would end the walk at the timeout before
  // the states and tiles below could be printed.
  if (PFRunLoop::main().runUntil([&] { return everyDeviceLocked(window); }, kStepBound)) return;
  for (const auto& member : window.classMembers())
    show(member->backingClassMember()->displayName().value_or("?") + ": lock state " +
         std::to_string(member->backingClassMember()->lockState()));
  showTiles(*window.classMemberGridViewModel());
  // Reached after a timeout, once the diagnosis is printed; the false condition ends the walk.
  check(false, "not every device reports itself locked");
}

}  // namespace lsa_walkthrough
