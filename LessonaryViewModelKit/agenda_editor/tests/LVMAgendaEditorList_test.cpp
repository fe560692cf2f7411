// The list's reconciliation with each new agenda (which rows are kept,
// deleted, inserted and reloaded, and the events that say so), its layout
// and focus, the container's layout state and text-size relayout on the
// manual clock, and the item rows: their two copies of the item, texts,
// collapse state and editing token.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/inspector/LVMInspectorDetailsViewModel.h"
#include "LessonaryViewModelKit/agenda_actions/inspector/LVMPlainAgendaItemInspector.h"
#include "LessonaryViewModelKit/agenda_editor/tests/LVMAgendaEditorTestSupport.h"
#include "MentorixKit/agenda_model/MXKAgendaActionTargetGroupDescriptor.h"
#include "MentorixKit/agenda_model/MXKAgendaAsset.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "MentorixKit/agenda_model/MXKTargetGroupAgendaActions.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/client/MXKConcreteAllCoursesController.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"

namespace {

// Initializing this constant makes the call during static initialization, before a test body runs.
// Nothing reads the value, hence maybe_unused.
[[maybe_unused]] const bool kAgendaEditorListDaemonConfigured = mxk_configureTestDaemon();

using Container = LVMAgendaEditorContainerViewModel;
using Row = LVMAgendaItemViewModel;

// An open document whose publisher only reports what the test sends, as a
// document that never replays its agenda would: the editor stays unloaded
// until then. Everything else is the stand-in's document.
class SilentDocument : public LVMLiveAgendaDocument {
 public:
  // The wrapper shares ownership of the inner document, so a counter or a read on the inner one
  // sees what was done through the wrapper.
  explicit SilentDocument(std::shared_ptr<LSALiveAgendaDocument> inner) : inner_(std::move(inner)) {}
  // Sends the agenda the inner document holds at the moment of the call. The subject stores
  // nothing, so whoever subscribes later does not get it.
  void publish() { subject_.send(inner_->agenda()); }

  // Answers with the real agenda even before publish(). An editor that has no agenda yet therefore
  // lacks it because it waits for the publisher, not because the document is empty.
  std::shared_ptr<const MXKAgenda> agenda() override { return inner_->agenda(); }
  pub::AnyPublisher<std::shared_ptr<const MXKAgenda>, pub::Never> agendaPublisher() override { return subject_; }
  bool hasUnsavedChanges() override { return inner_->hasUnsavedChanges(); }
  // A write changes the inner document, but subscribers of this wrapper hear of it only at the
  // next publish().
  void writeAgenda(std::shared_ptr<const MXKAgenda> agenda) override { inner_->writeAgenda(std::move(agenda)); }
  void willHandToClassSession() override { inner_->willHandToClassSession(); }
  // Editing tokens are the inner document's own, so this wrapper keeps no separate record of who
  // is editing an item.
  pub::AnyCancellable beginEditingItemRevokeHandler(std::shared_ptr<const MXKAgendaItem> item,
                                                    std::function<void()> revoke) override {
    return inner_->beginEditingItemRevokeHandler(std::move(item), std::move(revoke));
  }
  std::shared_ptr<LVMLiveAgendaAsset> liveAssetFor(std::shared_ptr<const MXKAgendaAsset> asset) override {
    return inner_->liveAssetFor(std::move(asset));
  }
  PFURL fileURL() override { return inner_->fileURL(); }
  std::string title() override { return inner_->title(); }
  bool isOpen() override { return inner_->isOpen(); }
  void closeCompletion(std::function<void(bool)> completion) override {
    inner_->closeCompletion(std::move(completion));
  }
  void saveCompletion(std::function<void(bool)> completion) override { inner_->saveCompletion(std::move(completion)); }
  bool canUndo() override { return inner_->canUndo(); }
  bool canRedo() override { return inner_->canRedo(); }
  void undo() override { inner_->undo(); }
  void redo() override { inner_->redo(); }

 private:
  std::shared_ptr<LSALiveAgendaDocument> inner_;
  pub::PassthroughSubject<std::shared_ptr<const MXKAgenda>, pub::Never> subject_;
};

// Gives each test an open document with one item, "Seed", and a bare list that no container
// drives. Tests of reconciliation feed that list by hand through reload(); tests that need saving,
// class fetches or layout requests make a container on the same document.
class LVMAgendaEditorListTest : public LVMAgendaEditorTest {
 protected:
  void SetUp() override {
    LVMAgendaEditorTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the code below would go on with a half-made fixture.
    if (HasFatalFailure()) return;
    document = open(writePackage({"Seed"}));
    ASSERT_NE(document, nullptr);
    // The list starts without rows and does not take the document's agenda here: the first
    // reload() in a test is its first load.
    list = Editor::make(document, LVMAgendaInspectorMakers::standard().details);
  }

  // The caller picks the identifier, because rows are matched by it: two objects made with the
  // same arguments count as the same unchanged item. Notes are empty and there are no actions, so
  // a test adds just the difference it is about.
  static MXKAgendaItemRef item(const std::string& identifier, const std::string& title, double duration = 60) {
    return std::make_shared<MXKAgendaItem>(identifier, title, PFValue(duration), false, 0,
                                           std::make_shared<PFAttributedString>(), std::vector<MXKAgendaActionRef>{});
  }
  // The identifier is fixed, so two agendas made here differ only by title and items.
  static MXKAgendaRef agenda(std::vector<MXKAgendaItemRef> items, const std::string& title = "Plan") {
    return std::make_shared<MXKAgenda>("agenda", title, std::move(items));
  }
  // Plain pointers, good for comparing which row objects the list holds. They keep no row alive,
  // so do not dereference them after a reload.
  std::vector<Row*> rowObjects() const {
    std::vector<Row*> out;
    for (const auto& row : list->items()) out.push_back(row.get());
    return out;
  }

  std::shared_ptr<LSALiveAgendaDocument> document;
  std::shared_ptr<Editor> list;
};

TEST_F(LVMAgendaEditorListTest, TheFirstReloadLoadsTheSectionsAndAnUnchangedAgendaMovesNothing) {
  // Attached before the first reload, or the sectionsLoaded event would be missed.
  EventLog log(*list);
  const auto a = item("a", "A"), b = item("b", "B");
  list->reload(*agenda({a, b}), true);
  EXPECT_EQ(log.kinds(), (std::vector<std::string>{"sectionsLoaded"}));
  const auto& loaded = std::get<Editor::SectionsLoaded>(log.events[0]).sections;
  // One section holds the title row, the other the item rows. The assertion stops the test before
  // the indexing below could run out of range.
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(rowTitles(loaded[0].items), (std::vector<std::string>{"<title>"}));
  EXPECT_EQ(rowTitles(loaded[1].items), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(list->titleViewModel()->title(), "Plan");
  EXPECT_FALSE(list->titleViewModel()->duration().empty());
  const auto before = rowObjects();

  // Clearing also ends the life of what loaded refers to, since it points into the first event.
  log.events.clear();
  list->reload(*agenda({a, b}), false);
  // The deleted and reloaded events are sent even with nothing in them, so a reload that changes
  // nothing still yields this pair. Insert events appear only when rows go in.
  EXPECT_EQ(log.kinds(), (std::vector<std::string>{"itemsDeleted", "itemsReloaded"}));
  EXPECT_TRUE(std::get<Editor::ItemsDeleted>(log.events[0]).items.empty());
  EXPECT_TRUE(std::get<Editor::ItemsReloaded>(log.events[1]).items.empty());
  // Only the title changed: the title row alone is reloaded.
  log.events.clear();
  list->reload(*agenda({a, b}, "Other"), false);
  EXPECT_EQ(rowTitles(std::get<Editor::ItemsReloaded>(log.events.back()).items), (std::vector<std::string>{"<title>"}));
  // Compares object identity, not content: neither the identical agenda nor the new title replaced
  // an item row.
  EXPECT_EQ(rowObjects(), before);

  // An agenda without items is a first load every time while the list stays empty.
  auto empty = Editor::make(document, LVMAgendaInspectorMakers::standard().details);
  EventLog emptyLog(*empty);
  // The flag is false here and true in the first load above, yet both give sectionsLoaded: what
  // counts is that the list holds no rows.
  empty->reload(*agenda({}), false);
  empty->reload(*agenda({}), false);
  EXPECT_EQ(emptyLog.kinds(), (std::vector<std::string>{"sectionsLoaded", "sectionsLoaded"}));
  // Without items the title row has an empty duration text, not one for zero.
  EXPECT_EQ(empty->titleViewModel()->duration(), "");
}

TEST_F(LVMAgendaEditorListTest, AnItemChangedInPlaceKeepsItsRowAndIsReloadedAlone) {
  const auto a = item("a", "A"), b = item("b", "B");
  list->reload(*agenda({a, b}), false);
  const auto rowB = list->items()[1];
  EventLog log(*list);
  // The copy keeps the identifier, which ties it to the existing row, and leaves b as the list
  // last saw it. Changing b itself would leave no difference to find.
  auto notes = b->mutableCopy();
  notes->setNotes(std::make_shared<PFAttributedString>("Bring goggles"));
  list->reload(*agenda({a, notes}), false);
  EXPECT_EQ(log.kinds(), (std::vector<std::string>{"itemsDeleted", "itemsReloaded"}));
  // The title row is not in this event, because new notes leave the durations as they were.
  EXPECT_EQ(rowTitles(std::get<Editor::ItemsReloaded>(log.events[1]).items), (std::vector<std::string>{"B"}));
  // The test holds rowB, so a replacement could not reuse its address and pass for the same row.
  EXPECT_EQ(list->items()[1], rowB);
  EXPECT_EQ(rowB->notes()->string(), "Bring goggles");
  // The inspector's rows follow the new item.
  auto details = std::dynamic_pointer_cast<LVMInspectorDetailsViewModel>(rowB->inspectorDetailsViewModel());
  ASSERT_NE(details, nullptr);
  EXPECT_TRUE(details->item()->isEqual(*notes));

  // A row the view keeps from reloading is updated all the same, but not announced.
  rowB->setCanReload(false);
  log.events.clear();
  auto longer = notes->mutableCopy();
  longer->setDuration(PFValue(300));
  list->reload(*agenda({a, longer}), false);
  // The duration went from 60 to 300 seconds, so the title row is reloaded. B changed as well but
  // is left out, being barred from reloading.
  EXPECT_EQ(rowTitles(std::get<Editor::ItemsReloaded>(log.events.back()).items), (std::vector<std::string>{"<title>"}));
  EXPECT_EQ(rowB->item()->duration().realValue(), 300.0);

  // An item changed and moved at once keeps its row where it was.
  log.events.clear();
  auto renamed = a->mutableCopy();
  renamed->setTitle("A2");
  // The agenda now reads B, A2 while the rows still read A2, B. The renamed item is matched by
  // identifier to the row it had and updated there, so neither row is deleted or inserted.
  list->reload(*agenda({longer, renamed}), false);
  EXPECT_EQ(rowTitles(list->itemRows()), (std::vector<std::string>{"A2", "B"}));
  EXPECT_EQ(list->items()[1], rowB);
}

TEST_F(LVMAgendaEditorListTest, NewItemsGoInByRunsOfConsecutivePositions) {
  const auto a = item("a", "A");
  list->reload(*agenda({a}), false);
  const auto rowA = list->items()[0];

  EventLog log(*list);
  list->reload(*agenda({a, item("b", "b"), item("c", "c"), item("d", "d")}), false);
  // The order matters to a view that applies the events one by one: deletions first, then
  // insertions, then reloads. Three neighbouring new items make one insertion, not three.
  EXPECT_EQ(log.kinds(), (std::vector<std::string>{"itemsDeleted", "insertedAfter", "itemsReloaded"}));
  {
    const auto& event = std::get<Editor::ItemsInsertedAfter>(log.events[1]);
    EXPECT_EQ(rowTitles(event.items), (std::vector<std::string>{"b", "c", "d"}));
    // The anchor can be the title or an item row; here it is the kept row just ahead of the run.
    EXPECT_EQ(event.after.agendaItem(), rowA);
  }

  // Positions 1 and 3 around a kept row: two events.
  list->reload(*agenda({a, item("c", "c")}), false);
  log.events.clear();
  // x belongs at position 1 and y at position 3. The kept row c at position 2 splits them into two
  // runs, each with its own anchor.
  list->reload(*agenda({a, item("x", "x"), item("c", "c"), item("y", "y")}), false);
  EXPECT_EQ(log.kinds(), (std::vector<std::string>{"itemsDeleted", "insertedAfter", "insertedAfter", "itemsReloaded"}));
  EXPECT_EQ(rowTitles(std::get<Editor::ItemsInsertedAfter>(log.events[1]).items), (std::vector<std::string>{"x"}));
  EXPECT_EQ(std::get<Editor::ItemsInsertedAfter>(log.events[1]).after.agendaItem(), rowA);
  EXPECT_EQ(rowTitles(std::get<Editor::ItemsInsertedAfter>(log.events[2]).items), (std::vector<std::string>{"y"}));
  // The second anchor is the row directly before y in the new order, not the row the first run was
  // placed after.
  EXPECT_EQ(std::get<Editor::ItemsInsertedAfter>(log.events[2]).after.agendaItem()->title(), "c");
  EXPECT_EQ(rowTitles(list->itemRows()), (std::vector<std::string>{"A", "x", "c", "y"}));

  // A new first row goes in before the old first one.
  log.events.clear();
  list->reload(*agenda({item("z", "z"), a, item("x", "x"), item("c", "c"), item("y", "y")}), false);
  // At position 0 no item row comes before the new one, so the event is anchored to the row that
  // follows it instead.
  EXPECT_EQ(log.kinds(), (std::vector<std::string>{"itemsDeleted", "insertedBefore", "itemsReloaded"}));
  EXPECT_EQ(std::get<Editor::ItemsInsertedBefore>(log.events[1]).before.agendaItem(), rowA);
  EXPECT_EQ(rowTitles(list->itemRows()), (std::vector<std::string>{"z", "A", "x", "c", "y"}));
  // The lookup map must follow the list through deletions and insertions. Matching keys together
  // with equal sizes show that the deleted b and d left no entry behind.
  for (const auto& [identifier, row] : list->itemViewModelsMap()) EXPECT_EQ(row->identifier(), identifier);
  EXPECT_EQ(list->itemViewModelsMap().size(), list->items().size());
}

TEST_F(LVMAgendaEditorListTest, MovedAndReplacedItemsGetNewRows) {
  const auto a = item("a", "A"), b = item("b", "B"), c = item("c", "C");
  list->reload(*agenda({a, b, c}), false);
  const auto rowA = list->items()[0];
  EventLog log(*list);
  // An unchanged item moved from elsewhere: its row goes, a new one comes.
  list->reload(*agenda({b, c, a}), false);
  EXPECT_EQ(rowTitles(list->itemRows()), (std::vector<std::string>{"B", "C", "A"}));
  // rowA is still held by the test, so a different pointer proves a new row object and not a
  // reused address.
  EXPECT_NE(list->items()[2], rowA);
  EXPECT_EQ(log.kinds(), (std::vector<std::string>{"itemsDeleted", "insertedAfter", "itemsReloaded"}));

  // A row moved by drag in this editor: the agenda then matches, nothing moves.
  auto rows = list->items();
  std::swap(rows[0], rows[1]);
  list->itemViewModelMoved(rows, 0, 1);
  log.events.clear();
  list->reload(*agenda({c, b, a}), false);
  EXPECT_EQ(log.kinds(), (std::vector<std::string>{"itemsDeleted", "itemsReloaded"}));
  EXPECT_TRUE(std::get<Editor::ItemsDeleted>(log.events[0]).items.empty());

  // Every item new: all rows deleted, the new ones appended, the focus rule
  // run a second time for the run's first row.
  const auto fresh = item("n", "N");
  // Set before the reload, because the rule is applied while the new rows are being loaded.
  list->setFocusActionAfterLoading(Editor::FocusAction{Editor::FocusKind::focusFirstItem, fresh});
  log.events.clear();
  list->reload(*agenda({fresh, item("m", "M")}), false);
  // With the three old rows gone there is no kept row to anchor to, so the new ones are appended.
  // The view hears the focus events before it hears of the rows that take the focus.
  EXPECT_EQ(log.kinds(), (std::vector<std::string>{"itemsDeleted", "itemsReloaded", "resignFocus", "resignFocus",
                                                   "itemsAppended", "itemsReloaded"}));
  // The deleted event still carries the row objects, here C, B and A, after they have left the
  // list.
  EXPECT_EQ(std::get<Editor::ItemsDeleted>(log.events[0]).items.size(), 3u);
  EXPECT_EQ(rowTitles(std::get<Editor::ItemsAppended>(log.events[4]).items), (std::vector<std::string>{"N", "M"}));
  EXPECT_TRUE(list->items()[0]->isSelectedEditorMode());
  // A focus on a first item stays for later loads.
  EXPECT_TRUE(list->focusActionAfterLoading().has_value());
}

TEST_F(LVMAgendaEditorListTest, FocusReloadsTheRowsThatLoseAndTakeItThenTellsTheDelegate) {
  list->reload(*agenda({item("a", "A"), item("b", "B")}), false);
  const auto rowA = list->items()[0], rowB = list->items()[1];
  EventLog log(*list);
  rowA->focus();
  // Focusing a row that already has the focus sends nothing: the two calls together give a single
  // pair of events.
  rowA->focus();
  EXPECT_EQ(log.kinds(), (std::vector<std::string>{"itemsReloaded", "resignFocus"}));
  EXPECT_EQ(rowTitles(std::get<Editor::ItemsReloaded>(log.events[0]).items), (std::vector<std::string>{"A"}));
  // No item row was selected before, so A is the only row reloaded, and the row named in the
  // resign event is the title.
  EXPECT_TRUE(std::get<Editor::ResignFocus>(log.events[1]).item.isTitle());
  log.events.clear();
  rowB->focus();
  // The row that loses the selection and the row that gains it come in one event, so the view can
  // redraw both together.
  EXPECT_EQ(rowTitles(std::get<Editor::ItemsReloaded>(log.events[0]).items), (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(rowA->isSelectedEditorMode());
  EXPECT_EQ(rowB->selectionIndicatorAlpha(), 1.0);
  // The title row's custom action focuses too.
  ASSERT_EQ(rowA->titleAccessibilityCustomActions().size(), 1u);
  EXPECT_EQ(rowA->titleAccessibilityCustomActions()[0]->name(), "Focus Item");
  rowA->titleAccessibilityCustomActions()[0]->select();
  EXPECT_TRUE(rowA->isSelectedEditorMode());

  // Selection-mode taps without a delegate change nothing in the list.
  log.events.clear();
  rowB->toggleSelectedSelectionMode(true);
  EXPECT_TRUE(log.events.empty());
  // Selection mode has its own count. A holds the editor focus at this point and still does not
  // add to it.
  EXPECT_EQ(list->totalSelected(), 1u);
  list->unselectAllSelectionModeItems();
  EXPECT_EQ(list->totalSelected(), 0u);
  // A missing identifier and an unknown one both give null, so callers have to check the result.
  EXPECT_EQ(list->itemViewModel(std::nullopt), nullptr);
  EXPECT_EQ(list->itemViewModel(std::string("gone")), nullptr);
}

TEST_F(LVMAgendaEditorListTest, LayoutStatesSpreadWidthsAndATimedLayoutReloadsActionsOnceItSettles) {
  // Replaces real time for this test: delays run out only when the clock is advanced, which makes
  // the settling time below exact.
  PFScopedManualClock clock;
  using LayoutState = LVMAgendaEditorLayoutState;
  // The widths of a layout state.
  const LSAgendaContainerDimensions dimensions{1000, 320, 40};
  struct Case {
    bool hidden;
    LVMAgendaEditorCompactMode mode;
    double editor, inspector;
  };
  // With the inspector beside it the editor gets 1000 - 320 - 40 = 640. Hidden, or in compact
  // mode, the inspector takes no width in the container and the editor gets 1000 - 40 = 960.
  for (const auto& c : {Case{false, LVMAgendaEditorCompactMode::normal, 640, 320},
                        Case{true, LVMAgendaEditorCompactMode::normal, 960, 0},
                        Case{false, LVMAgendaEditorCompactMode::compact, 960, 0}}) {
    LayoutState state(c.hidden, c.mode, dimensions);
    EXPECT_EQ(state.editorWidth(), c.editor);
    EXPECT_EQ(state.inspectorWidthInContainer(), c.inspector);
  }
  // Before dimensions are known both widths are 0, so code that uses them must cope with zero.
  EXPECT_EQ(LayoutState(false, LVMAgendaEditorCompactMode::normal).editorWidth(), 0);
  EXPECT_EQ(LayoutState(false, LVMAgendaEditorCompactMode::normal).inspectorWidthInContainer(), 0);

  auto lock = std::make_shared<MXKLockAgendaAction>();
  // Only A gets an action; B stays without, which tells apart the rows a timed layout reloads.
  auto withAction = item("a", "A")->mutableCopy();
  withAction->upsertAction(lock);
  list->reload(*agenda({withAction, item("b", "B")}), false);
  EventLog log(*list);
  list->setLayoutState(std::nullopt);
  // The list has no layout state yet, so setting none is no change and nothing is sent.
  EXPECT_TRUE(log.events.empty());
  list->setLayoutState(LayoutState(false, LVMAgendaEditorCompactMode::normal, dimensions));
  // Without the timed flag a new state reloads the whole list at once, after the rows were given
  // the new width of 640.
  EXPECT_EQ(log.kinds(), (std::vector<std::string>{"sectionsLoaded"}));
  EXPECT_EQ(list->items()[0]->agendaEditorWidth(), 640);

  // Timed: rows update without reloading their actions, twice within 0.2 s,
  // and reload once, for the later state, when it has settled.
  log.events.clear();
  // The request has to come before the state, as it decides how the next setLayoutState is carried
  // out. It is made again for the second state below.
  list->setNeedsTimedLayout(true);
  list->setLayoutState(
      LayoutState(false, LVMAgendaEditorCompactMode::normal, LSAgendaContainerDimensions{900, 320, 40}));
  // Until the size settles the row must not rebuild its actions at each step. The need is only
  // noted: the width fell from 640 to 900 - 320 - 40 = 540.
  EXPECT_TRUE(list->items()[0]->preventActionCollectionReload());
  EXPECT_TRUE(list->items()[0]->actionsCollectionNeedsReinitialization());
  clock.advance(0.1);
  list->setNeedsTimedLayout(true);
  list->setLayoutState(
      LayoutState(true, LVMAgendaEditorCompactMode::normal, LSAgendaContainerDimensions{900, 320, 40}));
  // Rows with actions are reloaded; the other is not.
  EXPECT_EQ(rowTitles(std::get<Editor::ItemsReloaded>(log.events[0]).items), (std::vector<std::string>{"A"}));
  // The clock is now at 0.25 s. The first state, set at 0, would have settled at 0.2, but the
  // second one, set at 0.1, moved that to 0.3. The log still holds just the two immediate reloads.
  clock.advance(0.15);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(log.events.size(), 2u);
  // Now 0.31 s, just past 0.3, so the one delayed reload is due. Its event arrives through the
  // main loop, hence the wait.
  clock.advance(0.06);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return log.events.size() == 3u; }));
  EXPECT_FALSE(list->items()[0]->preventActionCollectionReload());
  // The width is that of the later state, with the inspector hidden: 900 - 40 = 860.
  EXPECT_EQ(list->items()[0]->agendaEditorWidth(), 860);
  // A further second shows that the replaced first delay was really dropped and not merely late.
  clock.advance(1);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(log.events.size(), 3u);

  // The keyboard estimate follows the orientation.
  app->setLandscape(true);
  // No height has been set, so keyboardHeight is empty and the estimate falls back to a fixed
  // value per orientation: 450 in landscape, 350 in portrait.
  EXPECT_EQ(list->keyboardHeight(), std::nullopt);
  EXPECT_EQ(list->estimatedKeyboardHeight(), 450.0);
  app->setLandscape(false);
  EXPECT_EQ(list->estimatedKeyboardHeight(), 350.0);
  // A height that has been set takes the place of the fixed estimate, but only for the orientation
  // it was set in: after turning to landscape there is none again.
  list->setKeyboardHeight(300.0);
  EXPECT_EQ(list->estimatedKeyboardHeight(), 300.0);
  app->setLandscape(true);
  EXPECT_EQ(list->keyboardHeight(), std::nullopt);
  app->setLandscape(false);
  list->setKeyboardHeight(std::nullopt);
  EXPECT_EQ(list->keyboardHeight(), std::nullopt);
}

TEST_F(LVMAgendaEditorListTest, TheContainerLaysOutOnlyWhenItMustAndCoalescesTextSizeChanges) {
  PFScopedManualClock clock;
  // Made after the manual clock, so that the container's delays are measured on it.
  auto container = Container::make(document, false, false);
  auto editor = container->editorViewModel();
  // The first class fetch reloads the rows once; it is done before the events counted here.
  ASSERT_TRUE(waitFor([&] { return LVM::WB()->coursesController()->didFinishFetch(); }));
  // The fetch can be finished while the reload it caused still waits on the main loop. Running the
  // loop dry keeps that reload out of the counts below.
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  int layouts = 0;
  auto layoutToken = container->layoutContainer().sink([&](const PFVoid&) { ++layouts; });

  // The desktop build: a new width asks for a timed list layout and no container layout.
  container->dimensionsWillChange({1000, 320, 40});
  EXPECT_EQ(container->needsEditorLayout(), Container::EditorLayoutMode::timed);
  EXPECT_FALSE(container->needsContainerLayout());
  container->setContainerLayoutInProgress(true);
  // While the container itself is being laid out the list must wait: the request stays pending and
  // the editor gets no state. The same call after the container is done carries it out and clears
  // it.
  container->layoutEditorIfNeeded();
  EXPECT_EQ(container->needsEditorLayout(), Container::EditorLayoutMode::timed);
  EXPECT_FALSE(editor->layoutState().has_value());
  container->setContainerLayoutInProgress(false);
  container->layoutEditorIfNeeded();
  EXPECT_EQ(container->needsEditorLayout(), Container::EditorLayoutMode::none);
  ASSERT_TRUE(editor->layoutState().has_value());
  EXPECT_EQ(editor->layoutState()->editorWidth(), 640);
  // The same screen width with another inspector width changes nothing.
  container->dimensionsWillChange({1000, 200, 40});
  EXPECT_EQ(container->needsEditorLayout(), Container::EditorLayoutMode::none);
  // The old dimensions are kept whole. The inspector width stays 320, not 200, because only the
  // screen width is compared.
  EXPECT_EQ(container->dimensions()->inspectorWidth, 320);

  // Showing a shown inspector still lays out.
  container->toggleInspectorVisibility(true);
  EXPECT_FALSE(container->isInspectorHidden());
  EXPECT_EQ(layouts, 1);
  EXPECT_TRUE(container->needsContainerLayout());
  container->toggleInspectorVisibility();
  EXPECT_TRUE(container->isInspectorHidden());
  container->layoutEditorIfNeeded();
  // The hidden inspector gives its 320 back to the editor: 1000 - 40 = 960.
  EXPECT_EQ(editor->layoutState()->editorWidth(), 960);
  // The desktop build keeps its layout when the width class changes.
  container->setNeedsContainerLayout(false);
  container->setCompactMode(Container::CompactMode::compact);
  EXPECT_FALSE(container->needsContainerLayout());
  EXPECT_EQ(container->needsEditorLayout(), Container::EditorLayoutMode::none);

  // Three text-size changes 0.1 s apart: one relayout, 0.25 s after the last.
  EventLog log(*editor);
  // The changes come at 0, 0.1 and 0.2 s, and the clock stands at 0.3 after the loop. The first
  // alone would have been due at 0.25, so the empty log shows that each change restarts the wait.
  for (int i = 0; i < 3; ++i) {
    container->handleAccessibilityContentSizeChanges();
    clock.advance(0.1);
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
  }
  EXPECT_TRUE(log.events.empty());
  // Reaches 0.45 s, which is 0.25 after the last change at 0.2.
  clock.advance(0.15);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return log.events.size() == 2u; }));
  // The view is told to drop its cached layout before the sections are loaded again, and the rows
  // are marked as well.
  EXPECT_EQ(log.kinds(), (std::vector<std::string>{"layoutInvalidated", "sectionsLoaded"}));
  EXPECT_TRUE(editor->items()[0]->needsLayoutInvalidated());
  clock.advance(1);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(log.events.size(), 2u);
}

TEST_F(LVMAgendaEditorListTest, RowsKeepTheDirectoryOnlyActionsInTheSavedCopyAndShowTheRest) {
  // The teacher's classes are not directory-managed.
  ASSERT_FALSE(LVM::WB()->coursesController()->isVSM());
  auto connect = std::make_shared<MXKConnectAgendaAction>("connect");
  auto lock = std::make_shared<MXKLockAgendaAction>("lock");
  auto disconnect = std::make_shared<MXKDisconnectAgendaAction>("disconnect");
  auto source = item("a", "Lab")->mutableCopy();
  // One directory-only action stands before the ordinary one and one after it, so both ends of the
  // saved copy are put to the test.
  source->setActions({connect, lock, disconnect});
  list->reload(*agenda({source}), false);
  auto row = list->items().at(0);
  auto identifiers = [](const MXKAgendaItem& item) {
    std::vector<std::string> out;
    for (const auto& action : item.actions()) out.push_back(action->identifier());
    return out;
  };
  EXPECT_EQ(identifiers(*row->item()), (std::vector<std::string>{"lock"}));
  EXPECT_EQ(identifiers(*row->saveableItem()), (std::vector<std::string>{"connect", "lock", "disconnect"}));
  // The inspector is built from the shown copy, so it lists the lock alone.
  EXPECT_EQ(row->inspectorDetailsViewModel()->actionViewModelActions().size(), 1u);
  EXPECT_FALSE(row->actionsCollectionIsHidden());

  // A new action lands before the trailing directory-only one in the saved copy.
  row->inspectorActionAdded(*row->inspectorDetailsViewModel(), std::make_shared<MXKMuteAgendaAction>("mute"));
  EXPECT_EQ(identifiers(*row->saveableItem()), (std::vector<std::string>{"connect", "lock", "mute", "disconnect"}));
  EXPECT_EQ(identifiers(*row->item()), (std::vector<std::string>{"lock", "mute"}));
  // Removal takes the action out of both copies and leaves the hidden ones, connect and
  // disconnect, in the saved one. Losing them there would delete them from the agenda at the next
  // save.
  row->inspectorActionRemoved(*row->inspectorDetailsViewModel(), lock);
  EXPECT_EQ(identifiers(*row->saveableItem()), (std::vector<std::string>{"connect", "mute", "disconnect"}));

  // With a directory-managed override both copies are the same.
  Row::ItemHandler managed(*source, true);
  EXPECT_EQ(identifiers(*managed.sanitizedItem()), (std::vector<std::string>{"connect", "lock", "disconnect"}));
  managed.actionAdded(std::make_shared<MXKMuteAgendaAction>("mute"));
  // Nothing is hidden here, so the new action simply goes to the end, after disconnect.
  EXPECT_EQ(identifiers(*managed.item()), (std::vector<std::string>{"connect", "lock", "disconnect", "mute"}));
}

TEST_F(LVMAgendaEditorListTest, RowTextsDefaultsCollapseAndTimerChanges) {
  // A container is needed here because it is what writes a row's changes to the document.
  auto container = Container::make(document, false, false);
  auto editor = container->editorViewModel();
  auto row = editor->items().at(0);
  WriteCounter counter(*document);

  // A title of spaces and line breaks counts as empty, and both copies get the default text
  // instead. Setting the title does not write to the document by itself.
  row->setTitle(" \n ");
  EXPECT_EQ(row->title(), "Untitled");
  EXPECT_EQ(row->saveableItem()->title(), "Untitled");
  EXPECT_FALSE(row->shouldShowDefaultTitle());
  EXPECT_EQ(counter.writes(), 0);
  row->setNotes(std::make_shared<PFAttributedString>("  \n"));
  EXPECT_TRUE(row->shouldShowNotesPlaceholder());
  // Default title, blank notes, no actions, but a timer of 120 s.
  EXPECT_FALSE(row->hasDefaultState());

  // Timer: the same value changes nothing; a new one is saved once.
  row->inspectorTimerDurationChanged(*row->inspectorDetailsViewModel(), PFValue(120.0));
  EXPECT_EQ(counter.writes(), 0);
  // The inspector's picker holds the duration it reports.
  auto& timer = row->inspectorDetailsViewModel()->timerDurationViewModel();
  // The picker is changed first and then reported, as in real use. The two steps together cost one
  // write.
  timer.setDuration(PFValue(60));
  row->inspectorTimerDurationChanged(*row->inspectorDetailsViewModel(), timer.durationNumber());
  EXPECT_EQ(counter.writes(), 1);
  EXPECT_EQ(document->agenda()->items()[0]->duration().realValue(), 60.0);
  EXPECT_TRUE(row->hasDefaultState());
  ASSERT_TRUE(row->durationDescription().has_value());
  EXPECT_EQ(row->durationAccessibilityLabel(), "Agenda Item Duration: " + *row->durationDescription());
  // An empty value means no timer, which is not a timer of zero. It is saved as a change, and the
  // duration texts become absent instead of empty.
  timer.setDuration(PFValue());
  row->inspectorTimerDurationChanged(*row->inspectorDetailsViewModel(), timer.durationNumber());
  EXPECT_EQ(counter.writes(), 2);
  EXPECT_FALSE(row->hasDefaultState());
  EXPECT_EQ(row->durationDescription(), std::nullopt);
  EXPECT_EQ(row->durationAccessibilityLabel(), std::nullopt);
  // Empty compared with empty is equal, so nothing is written.
  row->inspectorTimerDurationChanged(*row->inspectorDetailsViewModel(), PFValue());
  EXPECT_EQ(counter.writes(), 2);

  // Collapse.
  EXPECT_EQ(row->truncationButtonIcon(), "chevron.down");
  EXPECT_EQ(row->truncationButtonAccessibilityLabel(), "Collapse Item");
  EventLog log(*editor);
  // The row is already expanded, so asking for that sends nothing. Without an argument the call
  // flips the state.
  row->toggleTruncation(false);
  EXPECT_TRUE(log.events.empty());
  row->toggleTruncation();
  EXPECT_EQ(row->truncationButtonIcon(), "chevron.right");
  EXPECT_EQ(row->truncationButtonAccessibilityLabel(), "Expand Item");
  EXPECT_TRUE(row->actionsCollectionIsHidden());
  // Unlike the toggle above, the setter announces a reload even though the row is already
  // collapsed, which gives the second event.
  row->setTruncated(true);
  EXPECT_EQ(log.kinds(), (std::vector<std::string>{"itemsReloaded", "itemsReloaded"}));
  EXPECT_FALSE(row->errorIconIsVisible());

  // A narrower editor asks for the actions to be rebuilt; a wider one does not.
  row->setActionsCollectionNeedsReinitialization(false);
  row->setAgendaEditorWidth(800);
  row->setAgendaEditorWidth(900);
  EXPECT_FALSE(row->actionsCollectionNeedsReinitialization());
  // From 900 down to 600: actions laid out for the wider editor may no longer fit.
  row->setAgendaEditorWidth(600);
  EXPECT_TRUE(row->actionsCollectionNeedsReinitialization());
}

TEST_F(LVMAgendaEditorListTest, AnEditingTokenIsTakenFromTheDocumentAndItsRevocationIsAnnounced) {
  // Two containers on one document give two separate rows for the same item, which is what lets
  // them compete for its token.
  auto first = Container::make(document, false, false);
  auto second = Container::make(document, false, false);
  auto row = first->editorViewModel()->items().at(0);
  auto other = second->editorViewModel()->items().at(0);
  int revoked = 0;
  auto token = row->editingRevokedPublisher().sink([&](const PFVoid&) { ++revoked; });

  row->didBeginEditing();
  EXPECT_TRUE(row->hasEditingToken());
  // The same item edited in another editor takes the token away.
  other->didBeginEditing();
  // Checked without running the main loop: the revocation reaches the first row within the other
  // row's call.
  EXPECT_EQ(revoked, 1);
  EXPECT_FALSE(row->hasEditingToken());
  EXPECT_TRUE(other->hasEditingToken());
  other->didEndEditing();
  EXPECT_FALSE(other->hasEditingToken());
  // Ended editing gives the item free: a new editor takes it without revoking anyone.
  row->didBeginEditing();
  EXPECT_EQ(revoked, 1);
  row->didEndEditing();
  // Ending twice is allowed; the second call finds no token and changes nothing.
  row->didEndEditing();
  EXPECT_FALSE(row->hasEditingToken());

  // A row without a delegate gets no token.
  auto orphan = Row::make(*document->agenda()->items()[0], std::nullopt, nullptr, document,
                          LVMAgendaInspectorMakers::standard().details);
  orphan->didBeginEditing();
  EXPECT_FALSE(orphan->hasEditingToken());
}

TEST_F(LVMAgendaEditorListTest, TheClassesAreListedByNameWithNumbersByValue) {
  std::vector<FWFControlGroupIdentifierRef> enrolled;
  // Enrolled in an order that is not the expected one. Comparing plain characters would give Class
  // 1, Class 10, class 2, so the test needs both case and number handling to pass.
  for (const char* name : {"Class 10", "class 2", "Class 1"}) {
    enrollClass({.folder = "editor-courses", .courseName = name});
    // A fatal failure inside the helper returns only from the helper, so the loop has to stop
    // itself.
    if (HasFatalFailure()) return;
    // The next enrolment overwrites courseIdentifier, so it is collected at once.
    enrolled.push_back(courseIdentifier);
  }
  auto container = Container::make(document, false, false);
  // The daemon's catalog may hold other tests' classes too: only these count.
  auto ours = [&] {
    std::vector<std::string> names;
    // The container's courses must be the outer loop, since that keeps their order. Looping over
    // the enrolled ones outside would return the order of enrolment and prove nothing.
    for (const auto& course : container->courses())
      for (const auto& identifier : enrolled)
        if (course->courseIdentifier()->isEqual(*identifier)) names.push_back(course->courseName().value_or(""));
    return names;
  };
  // Classes arrive after the container is made. The wait is for all three, and only then is their
  // order compared.
  ASSERT_TRUE(waitFor([&] { return ours().size() == 3u; }));
  EXPECT_EQ(ours(), (std::vector<std::string>{"Class 1", "class 2", "Class 10"}));
}

TEST_F(LVMAgendaEditorListTest, EditsBeforeTheFirstAgendaAreDroppedAndTheFirstClassFetchDoesNotLoadIt) {
  ASSERT_TRUE(waitFor([&] { return LVM::WB()->coursesController()->didFinishFetch(); }));
  auto silent = std::make_shared<SilentDocument>(document);
  // Counts on the inner document, where writes through the silent one end up.
  WriteCounter counter(*document);
  // The class fetch has finished already: nothing to reload, and it never comes back.
  auto container = Container::make(silent, true, false);
  EXPECT_EQ(container->agenda(), nullptr);
  EXPECT_TRUE(container->editorViewModel()->items().empty());
  container->setAgendaItemCreationInProgress(true);
  container->createItem();
  container->editorTitleChanged(*container->editorViewModel(), "Never");
  EXPECT_EQ(counter.writes(), 0);
  // The dropped createItem also leaves the creation flag as it was, so it has not been treated as
  // a finished creation.
  EXPECT_TRUE(container->agendaItemCreationInProgress());
  EXPECT_EQ(container->agenda(), nullptr);

  // The first agenda: a new document focuses its first item and selects its title.
  ASSERT_TRUE(container->editorViewModel()->focusActionAfterLoading().has_value());
  EXPECT_EQ(container->editorViewModel()->focusActionAfterLoading()->kind,
            Editor::FocusKind::focusFirstItemAndSelectTitle);
  // The agenda is delivered during this call, so the rows can be checked directly afterwards.
  silent->publish();
  ASSERT_EQ(container->editorViewModel()->items().size(), 1u);
  EXPECT_TRUE(container->editorViewModel()->items()[0]->isSelectedEditorMode());
  // The same call that was dropped before now writes once, which shows that the missing agenda was
  // what held it back.
  container->createItem();
  EXPECT_EQ(counter.writes(), 1);
}

TEST_F(LVMAgendaEditorListTest, NewGroupsReachEveryRowAndItsInspectorAndNewRowsTakeThem) {
  auto container = Container::make(document, false, false);
  // Hides the fixture's list of the same name: here it is the one the container drives.
  auto list = container->editorViewModel();
  // A set without groups is still an object, distinct from null, and the checks below compare the
  // pointer to it.
  LVMAgendaCustomGroupsRef groups = std::make_shared<const LVMAgendaCustomGroups>(LVMAgendaCustomGroups::Groups{});
  EventLog log(*list);
  container->applyCustomGroups(groups);
  EXPECT_EQ(container->customGroupsCache(), groups);
  EXPECT_EQ(list->customGroupsCache(), groups);
  auto row = list->items().at(0);
  EXPECT_EQ(row->customGroupsCache(), groups);
  auto details = std::dynamic_pointer_cast<LVMInspectorDetailsViewModel>(row->inspectorDetailsViewModel());
  ASSERT_NE(details, nullptr);
  // The inspector details already made must be updated as well; they hold their own reference to
  // the groups.
  EXPECT_EQ(details->customGroupsCache(), groups);
  ASSERT_EQ(log.kinds(), (std::vector<std::string>{"itemsReloaded"}));
  EXPECT_EQ(rowTitles(std::get<Editor::ItemsReloaded>(log.events[0]).items), (std::vector<std::string>{"Seed"}));
  // A row made later starts with them.
  container->createItem();
  EXPECT_EQ(list->items().at(1)->customGroupsCache(), groups);
  // Null is passed on like any other value and clears the reference in the row and in its
  // inspector.
  container->applyCustomGroups(nullptr);
  EXPECT_EQ(row->customGroupsCache(), nullptr);
  EXPECT_EQ(details->customGroupsCache(), nullptr);
}

TEST_F(LVMAgendaEditorListTest, RowRequestsOfRowsTheListNoLongerHoldsAreIgnored) {
  auto container = Container::make(document, false, false);
  auto list = container->editorViewModel();
  WriteCounter counter(*document);
  EventLog log(*list);
  auto stray =
      Row::make(*item("stray", "Stray"), std::nullopt, nullptr, document, LVMAgendaInspectorMakers::standard().details);
  // The stray row reports to the list, but the list does not hold it. Its requests arrive and must
  // be turned down by the list.
  stray->setDelegate(list);
  stray->saveData();
  // For a row in the list this would send itemsReloaded. Sending it for a stray one would name a
  // row the view does not have.
  stray->setTruncated(true);
  EXPECT_TRUE(log.events.empty());
  EXPECT_EQ(counter.writes(), 0);
  // A row asking to be deleted is deleted through the container.
  list->itemDeleted(*list->items().at(0));
  EXPECT_EQ(counter.writes(), 1);
  // The keyboard requests reach the view.
  int endEditing = 0;
  auto token = list->endEditing().sink([&](const PFVoid&) { ++endEditing; });
  list->dismissKeyboardIfNecessary();
  // The inspector's request goes through its row and the list to the same publisher as the direct
  // call, hence two in all.
  list->items().at(0)->inspectorDismissKeyboard(*list->items().at(0)->inspectorDetailsViewModel());
  EXPECT_EQ(endEditing, 2);
}

TEST_F(LVMAgendaEditorListTest, ACollapsedRowShowsThatOneOfItsFilesIsMissing) {
  // Details that find every file of a share action missing.
  struct MissingFilesDetails : LVMPlainAgendaItemInspectorDetails {
    using LVMPlainAgendaItemInspectorDetails::LVMPlainAgendaItemInspectorDetails;
    // Reports as many missing as the action has files: 1 for the first row below and 0 for the one
    // whose share action is empty.
    std::size_t missingAssetCount(const MXKShareAgendaAction& action) const override { return action.assets().size(); }
  };
  auto makeDetails =
      [](const MXKAgendaItemRef& item, const LVMAgendaCustomGroupsRef& groups,
         const std::shared_ptr<LVMLiveAgendaDocument>& document) -> std::shared_ptr<LVMAgendaItemInspectorDetails> {
    return std::make_shared<MissingFilesDetails>(item, groups, document);
  };
  auto withFile = item("a", "Read")->mutableCopy();
  // A default-made asset will do, because the count above looks only at how many there are.
  withFile->setActions({std::make_shared<MXKShareAgendaAction>(
      "share", std::vector<MXKAgendaAssetRef>{std::make_shared<MXKAgendaAsset>()},
      std::make_shared<MXKAgendaActionTargetGroupDescriptor>())});
  auto withoutFile = item("b", "Write")->mutableCopy();
  withoutFile->setActions({std::make_shared<MXKShareAgendaAction>("empty")});
  auto rowWith = Row::make(*withFile, 600, nullptr, document, makeDetails);
  auto rowWithout = Row::make(*withoutFile, 600, nullptr, document, makeDetails);
  // While the row is expanded the icon stays hidden even though a file is missing; it shows only
  // on the collapsed row.
  EXPECT_FALSE(rowWith->errorIconIsVisible());
  rowWith->toggleTruncation(true);
  EXPECT_TRUE(rowWith->errorIconIsVisible());
  rowWithout->toggleTruncation(true);
  // Collapsing alone is not enough: a share action without files has nothing missing.
  EXPECT_FALSE(rowWithout->errorIconIsVisible());
}

}  // namespace
