// The editor over a real agenda package opened through the stand-in app:
// every edit writes the whole agenda once, the rows follow what the document
// publishes, undo and redo act on the document (or on a text field being
// edited), and what was written is there when the package is opened again.
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/inspector/LVMPlainAgendaItemInspector.h"
#include "LessonaryViewModelKit/agenda_actions/timer/LVMAgendaTimerDurationViewModel.h"
#include "LessonaryViewModelKit/agenda_editor/tests/LVMAgendaEditorTestSupport.h"
#include "LessonaryViewModelKit/foundation/tests/LVMPublishedValuesCheck.h"
#include "MentorixKit/agenda_model/MXKTargetGroupAgendaActions.h"
#include "MentorixKit/client/MXKConcreteAllCoursesController.h"
#include "app/testing/LSAFragileAgendaPackage.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/PFUndoManager.h"

namespace {

[[maybe_unused]] const bool kAgendaEditorRoadDaemonConfigured = mxk_configureTestDaemon();

using Container = LVMAgendaEditorContainerViewModel;

class LVMAgendaEditorRoadTest : public LVMAgendaEditorTest {};

TEST_F(LVMAgendaEditorRoadTest, AddingAnItemWritesOnceAndFocusesTheNewRow) {
  const PFURL url = writePackage({"Warm-up"});
  auto document = open(url);
  ASSERT_NE(document, nullptr);
  WriteCounter counter(*document);
  auto container = Container::make(document, false, false);
  auto list = container->editorViewModel();
  // The first agenda came from the document's publisher, and its first item
  // has the focus and the inspector.
  ASSERT_EQ(list->items().size(), 1u);
  EXPECT_TRUE(list->items()[0]->isSelectedEditorMode());
  ASSERT_NE(container->inspectorViewModel()->detailsViewModel(), nullptr);
  EXPECT_EQ(container->inspectorViewModel()->detailsViewModel()->itemIdentifier(), list->items()[0]->identifier());

  EventLog log(*list);
  int toolbarRefreshes = 0;
  auto toolbarToken = container->toolbar()->titlePublisher().sink([&](const std::string&) { ++toolbarRefreshes; });
  toolbarRefreshes = 0;
  container->setAgendaItemCreationInProgress(true);
  container->createItem();
  EXPECT_EQ(counter.writes(), 1);
  // The desktop build refreshes the toolbar for the new row's focus and the
  // reload, not for the edit itself.
  EXPECT_EQ(toolbarRefreshes, 2);
  ASSERT_EQ(list->items().size(), 2u);
  const auto fresh = list->items()[1];
  EXPECT_EQ(fresh->title(), "Untitled");
  EXPECT_EQ(fresh->item()->duration().realValue(), 60.0);
  EXPECT_TRUE(fresh->isSelectedEditorMode());
  EXPECT_FALSE(list->items()[0]->isSelectedEditorMode());
  EXPECT_TRUE(list->isProcessingNewItem());
  EXPECT_FALSE(list->focusActionAfterLoading().has_value());
  EXPECT_EQ(container->inspectorViewModel()->detailsViewModel(), fresh->inspectorDetailsViewModel());
  // The old focused row is reloaded, the title row resigns, the new row goes
  // in after the first; the title row's total changed.
  EXPECT_EQ(log.kinds(), (std::vector<std::string>{"itemsDeleted", "itemsReloaded", "resignFocus", "insertedAfter",
                                                   "itemsReloaded"}));
  EXPECT_EQ(titlesOnDisk(url), (std::vector<std::string>{"Warm-up", "Untitled"}));
  // The view reports the new row shown.
  list->newItemCreationCompleted();
  EXPECT_FALSE(container->agendaItemCreationInProgress());
  // A second reload of the same agenda focuses nothing again.
  container->reload(*document->agenda(), false);
  EXPECT_TRUE(fresh->isSelectedEditorMode());
}

TEST_F(LVMAgendaEditorRoadTest, DeletingTheOnlyItemLeavesAFreshDefaultItemInOneWrite) {
  const PFURL url = writePackage({"Only"});
  auto document = open(url);
  ASSERT_NE(document, nullptr);
  WriteCounter counter(*document);
  auto container = Container::make(document, true, false);
  auto list = container->editorViewModel();
  ASSERT_EQ(list->items().size(), 1u);
  const std::string oldIdentifier = list->items()[0]->identifier();
  // The last row holds something, so it may be deleted.
  EXPECT_TRUE(list->isDeletionEnabled(1));

  container->displayItemDeletionPrompt();
  ASSERT_TRUE(container->destructiveAlert().has_value());
  EXPECT_EQ(container->destructiveAlert()->viewModel->title(), "Delete “Only”?");
  EXPECT_EQ(container->destructiveAlert()->viewModel->firstButtonTitle(), "Delete");
  container->destructiveAlert()->viewModel->userDidConfirmAction();

  EXPECT_EQ(counter.writes(), 1);
  ASSERT_EQ(document->agenda()->items().size(), 1u);
  const auto& item = document->agenda()->items()[0];
  EXPECT_NE(item->identifier(), oldIdentifier);
  EXPECT_EQ(item->title(), "Untitled");
  EXPECT_EQ(item->duration().realValue(), static_cast<double>(LVMAgendaTimerDurationViewModel::defaultDuration));
  ASSERT_EQ(list->items().size(), 1u);
  EXPECT_TRUE(list->items()[0]->isSelectedEditorMode());
  // A fresh default item is the last one and holds nothing: no deleting it.
  EXPECT_TRUE(list->items()[0]->hasDefaultState());
  EXPECT_FALSE(list->isDeletionEnabled(1));
  EXPECT_TRUE(list->isDeletionEnabled(2));
  EXPECT_FALSE(list->isDeletionEnabled(0));
  EXPECT_EQ(titlesOnDisk(url), (std::vector<std::string>{"Untitled"}));
}

TEST_F(LVMAgendaEditorRoadTest, SelectingTwoOfThreeAndDeletingWritesOnceAndRestoresTheInspector) {
  const PFURL url = writePackage({"One", "Two", "Three"});
  auto document = open(url);
  ASSERT_NE(document, nullptr);
  WriteCounter counter(*document);
  auto container = Container::make(document, false, false);
  auto list = container->editorViewModel();
  ASSERT_EQ(list->items().size(), 3u);
  EXPECT_FALSE(container->isInspectorHidden());

  int layouts = 0;
  auto layoutToken = container->layoutContainer().sink([&](const PFVoid&) { ++layouts; });
  container->toggleSelectionMode();
  EXPECT_EQ(container->mode(), Container::Mode::selection);
  EXPECT_EQ(list->mode(), Container::Mode::selection);
  EXPECT_TRUE(container->isInspectorHidden());
  EXPECT_EQ(layouts, 1);
  ASSERT_TRUE(container->editState().has_value());
  EXPECT_EQ(container->editState()->focusedItem, list->items()[0]);

  list->items()[0]->toggleSelectedSelectionMode(true);
  list->items()[1]->toggleSelectedSelectionMode(true);
  list->items()[1]->toggleSelectedSelectionMode(true);  // no change, no report
  EXPECT_EQ(list->totalSelected(), 2u);
  list->deleteSelectedItems();
  EXPECT_EQ(counter.writes(), 1);
  EXPECT_EQ(titles(*document->agenda()), (std::vector<std::string>{"Three"}));
  ASSERT_EQ(list->items().size(), 1u);

  // Leaving: the inspector comes back with one layout, and since the row
  // that had the focus is gone, the first row takes it.
  container->toggleSelectionMode();
  EXPECT_EQ(container->mode(), Container::Mode::editing);
  EXPECT_FALSE(container->isInspectorHidden());
  EXPECT_EQ(layouts, 2);
  EXPECT_FALSE(container->editState().has_value());
  EXPECT_TRUE(list->items()[0]->isSelectedEditorMode());
  EXPECT_EQ(list->totalSelected(), 0u);
  EXPECT_EQ(titlesOnDisk(url), (std::vector<std::string>{"Three"}));
}

TEST_F(LVMAgendaEditorRoadTest, UndoRevertsTheDocumentAndReloadsTheRowAndRedoReappliesIt) {
  const PFURL url = writePackage({"Intro", "Lab"});
  auto document = open(url);
  ASSERT_NE(document, nullptr);
  auto container = Container::make(document, false, false);
  auto list = container->editorViewModel();
  ASSERT_EQ(list->items().size(), 2u);
  const auto lab = list->items()[1];
  EXPECT_EQ(container->targetForSystemMenuAction("undo:"), nullptr);

  lab->setTitle("  Lab work \n");
  EXPECT_EQ(lab->title(), "Lab work");
  lab->saveData();
  EXPECT_EQ(titles(*document->agenda()), (std::vector<std::string>{"Intro", "Lab work"}));
  EXPECT_EQ(container->targetForSystemMenuAction("undo:"), container);
  EXPECT_EQ(container->targetForSystemMenuAction("redo:"), nullptr);
  EXPECT_EQ(container->targetForSystemMenuAction("copy:"), nullptr);

  EventLog log(*list);
  container->undoChanges();
  EXPECT_EQ(titles(*document->agenda()), (std::vector<std::string>{"Intro", "Lab"}));
  // The same row, with the document's item again, reloaded in place.
  ASSERT_EQ(list->items().size(), 2u);
  EXPECT_EQ(list->items()[1], lab);
  EXPECT_EQ(lab->title(), "Lab");
  EXPECT_EQ(log.kinds(), (std::vector<std::string>{"itemsDeleted", "itemsReloaded"}));
  EXPECT_EQ(rowTitles(std::get<Editor::ItemsReloaded>(log.events.back()).items), (std::vector<std::string>{"Lab"}));
  EXPECT_EQ(titlesOnDisk(url), (std::vector<std::string>{"Intro", "Lab"}));

  // Redo from the menu bar.
  ASSERT_EQ(container->targetForSystemMenuAction("redo:"), container);
  EXPECT_TRUE(container->performSystemMenuAction("redo:"));
  EXPECT_FALSE(container->performSystemMenuAction("copy:"));
  EXPECT_EQ(lab->title(), "Lab work");
  EXPECT_EQ(titlesOnDisk(url), (std::vector<std::string>{"Intro", "Lab work"}));

  // Closed and opened again, the package shows what was written.
  container.reset();
  list.reset();
  ASSERT_TRUE(close(document));
  document.reset();
  auto reopened = open(url);
  ASSERT_NE(reopened, nullptr);
  auto again = Container::make(reopened, false, false);
  ASSERT_EQ(again->editorViewModel()->items().size(), 2u);
  EXPECT_EQ(again->editorViewModel()->items()[1]->title(), "Lab work");
  EXPECT_FALSE(reopened->canUndo());
}

TEST_F(LVMAgendaEditorRoadTest, ATextFieldBeingEditedIsUndoneFirstAndPoppingGivesUndoBackToTheDocument) {
  auto document = open(writePackage({"Quiz"}));
  ASSERT_NE(document, nullptr);
  auto container = Container::make(document, false, false);
  auto row = container->editorViewModel()->items().at(0);
  row->setTitle("Quiz 1");
  row->saveData();
  ASSERT_TRUE(document->canUndo());

  // The field's typing, in its own undo manager.
  auto field = std::make_shared<PFUndoManager>();
  field->setGroupsByEvent(false);
  std::string typed = "abc";
  field->beginUndoGrouping();
  field->registerUndoWithTarget(nullptr, [&] { typed = "ab"; });
  field->endUndoGrouping();
  row->pushUndoable(lvm_undoable(field));
  ASSERT_EQ(container->undoStack().undoables().size(), 2u);
  container->undoChanges();
  EXPECT_EQ(typed, "ab");
  EXPECT_EQ(document->agenda()->items()[0]->title(), "Quiz 1");
  EXPECT_EQ(container->targetForSystemMenuAction("undo:"), nullptr);

  // The field pops with the adapter it reads then: the same manager's.
  row->popUndoable(lvm_undoable(field));
  ASSERT_EQ(container->undoStack().undoables().size(), 1u);
  // Unpaired pops never take the document away.
  row->popUndoable(document);
  row->popUndoable(lvm_undoable(field));
  ASSERT_EQ(container->undoStack().undoables().size(), 1u);
  container->undoChanges();
  EXPECT_EQ(document->agenda()->items()[0]->title(), "Quiz");

  // With two fields pushed, a pop takes the asking one; a source the stack
  // does not hold takes the top.
  auto first = lvm_undoable(std::make_shared<PFUndoManager>());
  auto second = lvm_undoable(std::make_shared<PFUndoManager>());
  row->pushUndoable(first);
  row->pushUndoable(second);
  row->popUndoable(first);
  ASSERT_EQ(container->undoStack().undoables().size(), 2u);
  EXPECT_EQ(container->undoStack().undoables().back(), second);
  row->popUndoable(lvm_undoable(std::make_shared<PFUndoManager>()));
  ASSERT_EQ(container->undoStack().undoables().size(), 1u);
  EXPECT_EQ(container->undoStack().undoables().front(), document);
}

TEST_F(LVMAgendaEditorRoadTest, ThePopoverUndoesUntilNothingIsLeftAndStaysOpen) {
  auto document = open(writePackage({"A"}));
  ASSERT_NE(document, nullptr);
  auto container = Container::make(document, false, false);
  container->editorViewModel()->titleViewModel()->setTitle("First");
  container->editorViewModel()->titleViewModel()->saveData();
  container->editorViewModel()->titleViewModel()->setTitle("Second");
  container->editorViewModel()->titleViewModel()->saveData();
  EXPECT_EQ(document->agenda()->title(), "Second");

  auto menu = container->undoRedoMenu();
  container->setUndoRedoPopoverMenu(menu);
  EXPECT_TRUE(menu->undoItem()->isEnabled());
  EXPECT_FALSE(menu->redoItem()->isEnabled());
  EXPECT_EQ(menu->undoItem()->description(), "Undo");
  EXPECT_EQ(menu->redoItem()->description(), "Redo");
  int redraws = 0;
  auto redrawToken = menu->subject().sink([](const pub::Completion<PFErrorRef>&) {},
                                          [&](const LVMSecondaryMenuViewModel::CollectionReloadEvent&) { ++redraws; });
  menu->secondaryMenuItemSelected(menu->undoItem());
  menu->secondaryMenuItemSelected(menu->undoItem());
  EXPECT_EQ(document->agenda()->title(), "Lesson");
  EXPECT_FALSE(menu->undoItem()->isEnabled());
  EXPECT_TRUE(menu->redoItem()->isEnabled());
  EXPECT_EQ(redraws, 2);
  EXPECT_EQ(container->undoRedoPopoverMenu(), menu);
  // The title row shows the document's title again.
  EXPECT_EQ(container->editorViewModel()->titleViewModel()->title(), "Lesson");

  menu->secondaryMenuItemSelected(menu->redoItem());
  EXPECT_EQ(document->agenda()->title(), "First");
  container->secondaryMenuDismissed(menu);
  EXPECT_EQ(container->undoRedoPopoverMenu(), nullptr);
}

TEST_F(LVMAgendaEditorRoadTest, AgendasPublishedDuringAReloadAreReloadedAfterItOldestFirstKeepingTheirFlags) {
  auto document = open(writePackage({"Start"}));
  ASSERT_NE(document, nullptr);
  // The first item connects the students: a step only directory-managed
  // classes have, so the rows show it without that action.
  ASSERT_FALSE(LVM::WB()->coursesController()->isVSM());
  auto connected = document->agenda()->mutableCopy();
  auto start = connected->items()[0]->mutableCopy();
  start->setActions({std::make_shared<MXKConnectAgendaAction>("connect")});
  connected->upsertItem(start);
  document->writeAgenda(connected);

  // An inspector that, on its first reload, has the document publish twice
  // and asks for a reload after a directory status change in between.
  struct WritingInspector : LVMPlainAgendaItemInspector {
    std::weak_ptr<LSALiveAgendaDocument> document;
    std::function<void()> betweenWrites;
    bool wrote = false;
    void reloadWithDetails(const std::shared_ptr<LVMAgendaItemInspectorDetails>& details) override {
      LVMPlainAgendaItemInspector::reloadWithDetails(details);
      auto strong = document.lock();
      if (wrote || !strong || !betweenWrites) return;
      wrote = true;
      for (const char* title : {"Middle", "End"}) {
        auto next = strong->agenda()->mutableCopy();
        next->upsertItem(std::make_shared<MXKAgendaItem>(PFValue(30), title));
        strong->writeAgenda(next);
        if (std::string(title) == "Middle") betweenWrites();
      }
    }
  };
  auto inspector = std::make_shared<WritingInspector>();
  inspector->document = document;
  auto makers = LVMAgendaInspectorMakers::standard();
  makers.inspector = [inspector] { return inspector; };
  auto container = Container::make(document, false, false, makers);
  auto list = container->editorViewModel();
  ASSERT_TRUE(waitFor([&] { return LVM::WB()->coursesController()->didFinishFetch(); }));
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  const auto startRow = list->items().at(0);
  EXPECT_TRUE(startRow->item()->actions().empty());

  std::weak_ptr<Container> weakContainer = container;
  std::weak_ptr<LSALiveAgendaDocument> weakDocument = document;
  inspector->betweenWrites = [weakContainer, weakDocument] {
    auto container = weakContainer.lock();
    auto document = weakDocument.lock();
    if (container && document) container->reload(*document->agenda(), true);
  };
  EventLog log(*list);
  container->reload(*document->agenda(), false);
  // The reload that wrote ran to its end before the queued ones, in order.
  EXPECT_FALSE(container->agendaReloadInProgress());
  EXPECT_EQ(titles(*container->agenda()), (std::vector<std::string>{"Start", "Middle", "End"}));
  EXPECT_EQ(rowTitles(list->itemRows()), (std::vector<std::string>{"Start", "Middle", "End"}));
  // The directory-status reload kept its flag while queued: the first row was
  // compared by its shown copy, and rebuilt.
  bool startRebuilt = false;
  for (const auto& event : log.events)
    if (const auto* reloaded = std::get_if<Editor::ItemsReloaded>(&event))
      for (const auto& row : reloaded->items)
        if (!row.isTitle() && row.agendaItem() == startRow) startRebuilt = true;
  EXPECT_TRUE(startRebuilt);
  EXPECT_EQ(startRow->saveableItem()->actions().size(), 1u);
}

TEST_F(LVMAgendaEditorRoadTest, AMoveOutsideTheAgendaIsRefusedAndAWriteThatCannotBeSavedBecomesAnAlert) {
  LSAFragileAgendaPackage fragile("fragile-editor");
  ASSERT_TRUE(fragile.url().has_value());
  auto document = open(*fragile.url());
  ASSERT_NE(document, nullptr);
  auto container = Container::make(document, true, false);
  // An agenda without items has nothing to focus.
  EXPECT_FALSE(container->editorViewModel()->focusActionAfterLoading().has_value());
  WriteCounter counter(*document);
  container->createItem();
  ASSERT_EQ(counter.writes(), 1);
  EXPECT_EQ(container->errorAlert(), nullptr);

  // A view whose rows no longer match the agenda cannot move past its end.
  container->editorItemMoved(*container->editorViewModel(), 0, 5);
  EXPECT_EQ(counter.writes(), 1);

  // Nothing can be written where the package was.
  fragile.takeFolderAway();
  container->createItem();
  EXPECT_EQ(counter.writes(), 2);
  ASSERT_NE(container->errorAlert(), nullptr);
  EXPECT_EQ(container->errorAlert()->title(), "");
  EXPECT_FALSE(container->errorAlert()->subtitle().empty());
  container->errorAlert()->acknowledge();
  // The editor goes on with the document's content.
  EXPECT_EQ(container->editorViewModel()->items().size(), 2u);
  EXPECT_TRUE(document->hasUnsavedChanges());
  fragile.giveFolderBack();
}

// The editor bound as its views bind to it: the container's mode and the
// list's copy of it publish once per switch, and asking to delete the
// focused item publishes the destructive alert and nothing else.
TEST_F(LVMAgendaEditorRoadTest, TheContainerAndItsListPublishTheModeOncePerSwitch) {
  auto document = open(writePackage({"One", "Two"}));
  ASSERT_NE(document, nullptr);
  auto container = Container::make(document, false, false);
  auto list = container->editorViewModel();
  ASSERT_EQ(list->items().size(), 2u);
  const auto mode = [](Container::Mode value) { return PFValue(static_cast<std::int64_t>(value)); };
  const auto present = [](const auto& value) { return PFValue(static_cast<bool>(value)); };
  const auto figures = lvmCheckPublishedValues({
      "LVMAgendaEditorContainerViewModel",
      {
          lvmPublished("mode", [=] { return container->modePublisher(); }, [=] { return container->mode(); }, mode),
          lvmPublished("editorViewModel.mode", [=] { return list->modePublisher(); }, [=] { return list->mode(); }, mode),
          lvmPublished("errorAlert", [=] { return container->errorAlertPublisher(); },
                       [=] { return container->errorAlert(); }, present),
          lvmPublished("destructiveAlert", [=] { return container->destructiveAlertPublisher(); },
                       [=] { return container->destructiveAlert(); }, present),
          lvmPublished("undoRedoPopoverMenu", [=] { return container->undoRedoPopoverMenuPublisher(); },
                       [=] { return container->undoRedoPopoverMenu(); }, present),
      },
      {
          {"the teacher enters selection mode", [&] { container->toggleSelectionMode(); },
           {"mode", "editorViewModel.mode"}},
          {"the teacher leaves it", [&] { container->toggleSelectionMode(); }, {"mode", "editorViewModel.mode"}},
          {"the teacher asks to delete the focused item",
           [&] {
             container->displayItemDeletionPrompt();
             ASSERT_TRUE(container->destructiveAlert().has_value());
           },
           {"destructiveAlert"}},
      },
  });
  EXPECT_EQ(container->mode(), Container::Mode::editing);
  RecordProperty("publishedValues", static_cast<int>(figures));
}

}  // namespace
