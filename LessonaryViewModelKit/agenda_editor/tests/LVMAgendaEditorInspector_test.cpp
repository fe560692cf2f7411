// The inspector and the toolbar of an editor on a real package opened
// through the stand-in app: the inspector's pages follow the focus, its
// timer rows write the item to the document, and the toolbar's items are
// enabled by the mode, the focus and the rows.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/actions/LVMActionKindViewModels.h"
#include "LessonaryViewModelKit/agenda_actions/inspector/LVMInspectorViewModel.h"
#include "LessonaryViewModelKit/agenda_editor/tests/LVMAgendaEditorTestSupport.h"
#include "LessonaryViewModelKit/foundation/tests/LVMPublishedValuesCheck.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSectionViewModel.h"

namespace {

// The initialiser is there for its call: the daemon is configured while the program's globals are
// set up, before a test body opens a document. Nothing reads the constant, hence maybe_unused.
[[maybe_unused]] const bool kAgendaEditorInspectorDaemonConfigured = mxk_configureTestDaemon();

using Container = LVMAgendaEditorContainerViewModel;
using Details = LVMInspectorDetailsViewModel;
using Page = LVMInspectorItemKind;

// The helpers look things up from the container or the document on each call instead of caching
// them, so a test can call them again after an edit or a focus change and see the current objects.
// The casting helpers answer null for a wrong type, so callers assert the result before going
// through it.
class LVMAgendaEditorInspectorTest : public LVMAgendaEditorTest {
 protected:
  static std::shared_ptr<LVMInspectorViewModel> inspector(const Container& container) {
    return std::dynamic_pointer_cast<LVMInspectorViewModel>(container.inspectorViewModel());
  }
  // Needs a container that has an inspector, as that pointer is followed without a check. No shown
  // page gives null, and so does a page whose view model is of another type.
  static std::shared_ptr<Details> details(const Container& container) {
    return std::dynamic_pointer_cast<Details>(container.inspectorViewModel()->detailsViewModel());
  }
  // The timer section's rows after its header.
  template <class Row>
  static std::shared_ptr<Row> timerRow(const Details& details, std::size_t index = 0) {
    // The timer section is taken to be the first one. Using at(0) turns a page without sections
    // into an exception, which fails the test, where an unchecked index would be undefined
    // behaviour.
    const auto& rows = details.sectionViewModels().at(0)->itemViewModels();
    std::size_t seen = 0;
    // Starts at 1 to pass over the header. The counter moves only when the cast succeeds, so index
    // counts rows of type Row and not positions. For a header, a picker and two toggles, asking
    // for toggle 1 compares 0 with 1 at the first toggle, then 1 with 1 at the second and returns
    // it.
    for (std::size_t i = 1; i < rows.size(); ++i)
      if (auto row = std::dynamic_pointer_cast<Row>(rows[i]); row && seen++ == index) return row;
    return nullptr;
  }
  static std::shared_ptr<LVMDetailSectionHeaderViewModel> timerHeader(const Details& details) {
    return std::dynamic_pointer_cast<LVMDetailSectionHeaderViewModel>(
        details.sectionViewModels().at(0)->itemViewModels().at(0));
  }
  // Reads the item from the document's own agenda, not from an editor row, so a check on it shows
  // that an edit has really reached the document. An empty agenda makes at(0) throw.
  static MXKAgendaItemRef firstItem(LVMLiveAgendaDocument& document) { return document.agenda()->items().at(0); }
};

TEST_F(LVMAgendaEditorInspectorTest, ThePagesFollowTheFocus) {
  auto document = open(writePackage({"Warm-up", "Practice"}));
  ASSERT_NE(document, nullptr);
  auto container = Container::make(document, false, false);
  auto pane = inspector(*container);
  ASSERT_NE(pane, nullptr);
  auto shown = details(*container);
  ASSERT_NE(shown, nullptr);
  // No focus has been set by the test yet, so this also checks that a new container starts with
  // its first row focused.
  EXPECT_EQ(shown->itemIdentifier(), container->editorViewModel()->items()[0]->identifier());
  EXPECT_EQ(shown->title(), "Warm-up");
  const auto& pages = pane->navigationViewModel().stack();
  // The empty page stays at the bottom of the stack and the focused item's details lie on top of
  // it. With focus the size is 2; taking the focus away brings it to 1.
  ASSERT_EQ(pages.stack.size(), 2u);
  EXPECT_EQ(pages.stack[0], Page{Page::Empty{}});
  EXPECT_EQ(pages.stack[1], Page{Page::Detail{shown}});
  EXPECT_FALSE(pages.shouldAnimate);

  // Another row's focus shows its page; no focus leaves the empty page alone.
  auto second = container->editorViewModel()->items()[1];
  // Calls the container's focus handler directly, handing it the editor and the row, so the test
  // needs no view to move the focus.
  container->editorItemFocused(*container->editorViewModel(), second);
  EXPECT_EQ(details(*container)->itemIdentifier(), second->identifier());
  container->editorItemFocused(*container->editorViewModel(), nullptr);
  // Checks the raw pointer and not details(), since details() would also give null for a page of
  // another type and hide the difference.
  EXPECT_EQ(container->inspectorViewModel()->detailsViewModel(), nullptr);
  ASSERT_EQ(pane->navigationViewModel().stack().stack.size(), 1u);
  EXPECT_EQ(pane->navigationViewModel().stack().stack[0], Page{Page::Empty{}});
  EXPECT_EQ(LVMInspectorViewModel::emptyCollectionPlaceholder(), "No Item Selected");
}

TEST_F(LVMAgendaEditorInspectorTest, RemovingAndAddingTheTimerWritesTheItem) {
  // The address is kept because the package is opened a second time at the end of the test.
  const PFURL url = writePackage({"Warm-up"});
  auto document = open(url);
  ASSERT_NE(document, nullptr);
  auto container = Container::make(document, false, false);
  auto shown = details(*container);
  ASSERT_NE(shown, nullptr);
  // The desktop build: the picker, "When Ends", "Auto Advance"; the header removes.
  auto header = timerHeader(*shown);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->title(), "TIMER");
  EXPECT_EQ(header->rightButtonIcon(), "minus.circle");
  EXPECT_EQ(header->rightButtonAccessibilityLabel(), "Remove Timer");
  EXPECT_NE(timerRow<LVMAgendaTimerDurationViewModel>(*shown), nullptr);
  EXPECT_NE(timerRow<LVMTimerEndingBehaviorViewModel>(*shown), nullptr);
  EXPECT_NE(timerRow<LVMToggleDetailViewModel>(*shown), nullptr);

  header->rightButtonTapped();
  // The tap may return before the document holds the change, so the condition is waited for. It is
  // an ASSERT because the rest of the test needs an item without a timer.
  ASSERT_TRUE(waitFor([&] { return !firstItem(*document)->duration().realValue().has_value(); }));
  EXPECT_FALSE(container->editorViewModel()->items()[0]->item()->duration().realValue().has_value());
  // The row shows the item without timer: the header has no button, one
  // row adds a timer and, the item having no action, "Add Action" ends the
  // section on the desktop build.
  shown = details(*container);
  EXPECT_FALSE(shown->timerIsActive());
  EXPECT_FALSE(timerHeader(*shown)->rightButtonIcon().has_value());
  ASSERT_EQ(shown->sectionViewModels().at(0)->itemViewModels().size(), 3u);
  auto add = timerRow<LVMStatusDetailViewModel>(*shown);
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->text(), "Add Timer");

  add->select();
  // The added timer starts with a duration of 60.0. An empty optional never equals a number, so
  // the condition stays false until the duration is written.
  ASSERT_TRUE(waitFor([&] { return firstItem(*document)->duration().realValue() == 60.0; }));
  EXPECT_TRUE(details(*container)->timerIsActive());
  EXPECT_EQ(timerHeader(*details(*container))->rightButtonIcon(), "minus.circle");
  // The document is closed before the package is opened again, so the last check reads the stored
  // item and not the state of the live document.
  EXPECT_TRUE(close(document));
  auto reopened = open(url);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(firstItem(*reopened)->duration().realValue(), 60.0);
}

TEST_F(LVMAgendaEditorInspectorTest, DoNothingAndAutoAdvanceAreWrittenToTheDocument) {
  const PFURL url = writePackage({"Warm-up"});
  auto document = open(url);
  ASSERT_NE(document, nullptr);
  // A new item's timer ends silently.
  ASSERT_EQ(firstItem(*document)->endingBehavior(), MXKAgendaItemEndingBehaviorNone);
  auto container = Container::make(document, false, false);
  auto pane = inspector(*container);
  // Opens the "When Ends" popover, checks it is anchored at the details page
  // and which row is checked, and chooses `choice` (0 "Alert", 1 "Do Nothing").
  auto choose = [&](std::size_t choice, const std::string& shownBefore, std::size_t checked) {
    // The row is looked up on each call, because the choice made by the call before may have
    // rebuilt the section.
    auto whenEnds = timerRow<LVMTimerEndingBehaviorViewModel>(*details(*container));
    // A failed ASSERT leaves only this lambda, not the test. The wait after each call stops the
    // test in that case, as the ending behaviour it waits for was never chosen.
    ASSERT_NE(whenEnds, nullptr);
    EXPECT_EQ(whenEnds->primaryText(), "When Ends");
    EXPECT_EQ(whenEnds->secondaryText(), shownBefore);
    whenEnds->select();
    auto popover = pane->navigationViewModel().popoverMenu();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->sourceNavigationItem(), Page{Page::Detail{details(*container)}});
    auto menus = popover->secondaryMenuStack();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0]->popoverSourceViewId(), whenEnds->id().UUIDString());
    std::vector<std::shared_ptr<LVMTimerEndingBehaviorSecondaryMenuItemViewModel>> choices;
    // Only rows of the choice type are collected, so 0 and 1 index the choices themselves even if
    // the section holds other rows.
    for (const auto& row : menus[0]->sectionViewModels().at(0)->itemViewModels())
      if (auto entry = std::dynamic_pointer_cast<LVMTimerEndingBehaviorSecondaryMenuItemViewModel>(row))
        choices.push_back(entry);
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0]->description(), "Alert");
    EXPECT_EQ(choices[1]->description(), "Do Nothing");
    EXPECT_EQ(choices[0]->isSelected(), checked == 0);
    EXPECT_EQ(choices[1]->isSelected(), checked == 1);
    choices[choice]->select();
    // The popover must be gone as soon as the choice returns. The write to the document is waited
    // for separately by the caller.
    EXPECT_EQ(pane->navigationViewModel().popoverMenu(), nullptr);
  };
  // The new item starts with no ending behaviour, so "Alert" is chosen first to make the later "Do
  // Nothing" a real change. The second call expects "Alert" as the text and row 0 checked, which
  // shows that the row and the menu followed the first choice.
  choose(0, "Do Nothing", 1);
  ASSERT_TRUE(waitFor([&] { return firstItem(*document)->endingBehavior() == MXKAgendaItemEndingBehaviorAlert; }));
  choose(1, "Alert", 0);
  ASSERT_TRUE(waitFor([&] { return firstItem(*document)->endingBehavior() == MXKAgendaItemEndingBehaviorNone; }));
  EXPECT_EQ(timerRow<LVMTimerEndingBehaviorViewModel>(*details(*container))->secondaryText(), "Do Nothing");

  auto autoAdvance = timerRow<LVMToggleDetailViewModel>(*details(*container));
  ASSERT_NE(autoAdvance, nullptr);
  EXPECT_EQ(autoAdvance->primaryText(), "Auto Advance");
  EXPECT_FALSE(autoAdvance->isOn());
  autoAdvance->toggle();
  ASSERT_TRUE(waitFor([&] { return firstItem(*document)->autoAdvance(); }));
  EXPECT_TRUE(timerRow<LVMToggleDetailViewModel>(*details(*container))->isOn());

  EXPECT_TRUE(close(document));
  auto reopened = open(url);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(firstItem(*reopened)->endingBehavior(), MXKAgendaItemEndingBehaviorNone);
  EXPECT_TRUE(firstItem(*reopened)->autoAdvance());
}

TEST_F(LVMAgendaEditorInspectorTest, TheToolbarEnablesByModeFocusAndRows) {
  auto document = open(writePackage({"Warm-up", "Practice", "Cool-down"}));
  ASSERT_NE(document, nullptr);
  auto container = Container::make(document, false, false);
  auto toolbar = container->toolbar();
  // The desktop build: no left items, no undo.
  EXPECT_TRUE(toolbar->leftItems().empty());
  EXPECT_EQ(toolbarIds(toolbar->rightItems()), (std::vector<std::string>{"open-in-class-item", "share-item",
                                                                   "add-agenda-item", "delete-agenda-item",
                                                                   "select-item", "inspector-item"}));
  EXPECT_TRUE(toolbarItem(toolbar->rightItems(), "delete-agenda-item")->isEnabled());
  EXPECT_TRUE(toolbarItem(toolbar->rightItems(), "add-agenda-item")->isEnabled());
  container->setCompactMode(Container::CompactMode::compact);
  // The mode was set directly on the container, so the toolbar is refreshed before its items are
  // read. Items are looked up anew after each change, as a refresh may replace them.
  toolbar->refresh();
  EXPECT_EQ(toolbarItem(toolbar->rightItems(), "share-item"), nullptr);
  container->setCompactMode(Container::CompactMode::normal);

  // Without focus nothing is deleted; while an add runs no second one starts.
  container->editorItemFocused(*container->editorViewModel(), nullptr);
  EXPECT_FALSE(toolbarItem(toolbar->rightItems(), "delete-agenda-item")->isEnabled());
  // Setting the flag by hand puts the container in the state of a running add without starting
  // one. It is cleared again so that the later steps are not affected.
  container->setAgendaItemCreationInProgress(true);
  toolbar->refresh();
  EXPECT_FALSE(toolbarItem(toolbar->rightItems(), "add-agenda-item")->isEnabled());
  container->setAgendaItemCreationInProgress(false);

  // The inspector item hides and shows the inspector.
  auto inspectorItem = toolbarItem(toolbar->rightItems(), "inspector-item");
  tap(inspectorItem);
  EXPECT_TRUE(container->isInspectorHidden());

  // Selection mode: select and delete-selected, enabled once rows are chosen.
  auto selectItem = toolbarItem(toolbar->rightItems(), "select-item");
  tap(selectItem);
  ASSERT_EQ(container->mode(), Container::Mode::selection);
  EXPECT_EQ(toolbarIds(toolbar->rightItems()), (std::vector<std::string>{"select-item", "delete-item"}));
  EXPECT_EQ(symbol(toolbarItem(toolbar->rightItems(), "select-item")), "checkmark.circle.fill");
  EXPECT_FALSE(toolbarItem(toolbar->rightItems(), "delete-item")->isEnabled());
  // Two of the three rows are selected directly on their view models, so the toolbar needs the
  // refresh below to enable the delete item and count them.
  container->editorViewModel()->items()[0]->setSelectedSelectionMode(true);
  container->editorViewModel()->items()[1]->setSelectedSelectionMode(true);
  toolbar->refresh();
  auto deleteItem = toolbarItem(toolbar->rightItems(), "delete-item");
  EXPECT_EQ(deleteItem->id(), Container::toolbarDeleteIdentifier());
  ASSERT_TRUE(deleteItem->isEnabled());
  // std::get throws if the item's primary interaction is not a menu, so this also checks that a
  // tap offers a menu instead of deleting at once.
  const auto& menu = std::get<ToolbarButton::Interaction::Menu>(iconKind(deleteItem).interaction.primary.value);
  auto elements = menu.menu.sections().at(0).elements();
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].title(), "Delete 2 Items");
  EXPECT_EQ(elements[0].appearance().rawValue, 1u);

  // Deleting them writes once, unselects the rows and stays in selection mode.
  WriteCounter counter(*document);
  elements[0].select();
  EXPECT_EQ(counter.writes(), 1);
  ASSERT_TRUE(waitFor([&] { return document->agenda()->items().size() == 1u; }));
  EXPECT_EQ(titles(*document->agenda()), (std::vector<std::string>{"Cool-down"}));
  EXPECT_EQ(container->mode(), Container::Mode::selection);
  for (const auto& row : container->editorViewModel()->items()) EXPECT_FALSE(row->isSelectedSelectionMode());
  EXPECT_FALSE(toolbarItem(toolbar->rightItems(), "delete-item")->isEnabled());
}

// An inspector page stack as one value: each page's kind, the object it
// shows, and whether the change is animated.
PFValue pagesValue(const LVMInspectorViewModel::Navigation::NavStack& stack) {
  PFValue::Array pages;
  for (const auto& page : stack.stack) {
    PFValue shown = std::visit(
        [](const auto& value) -> PFValue {
          // The empty page has no viewModel member, so the branch must be chosen at compile time;
          // an ordinary if would not compile. Its object is given as a null value.
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, Page::Empty>)
            return PFValue();
          else
            return lvm_observableValue(value.viewModel);
        },
        page.value);
    // The variant's index stands for the page's kind, so two pages of different kinds differ even
    // when they show the same object.
    pages.push_back(PFValue(PFValue::Array{PFValue(static_cast<std::int64_t>(page.value.index())), shown}));
  }
  return PFValue(PFValue::Array{PFValue(std::move(pages)), PFValue(stack.shouldAnimate)});
}

// An editor on a real package, its focus moved and its rows tapped as a
// teacher would: the first item's title and details, the inspector's page
// stack and its popover publish each change; each edit reaches the
// document before the next.
TEST_F(LVMAgendaEditorInspectorTest, TheDetailsAndThePagesPublishWhatTheTeacherChanges) {
  auto document = open(writePackage({"Warm-up", "Practice"}));
  ASSERT_NE(document, nullptr);
  auto container = Container::make(document, false, false);
  auto pane = inspector(*container);
  ASSERT_NE(pane, nullptr);
  auto first = container->editorViewModel()->items()[0];
  auto second = container->editorViewModel()->items()[1];
  auto shown = std::dynamic_pointer_cast<Details>(first->inspectorDetailsViewModel());
  ASSERT_NE(shown, nullptr);
  // The details come from the row itself and must be the very object the inspector shows. The
  // publishers and later steps keep using this pointer, even while the focus is elsewhere.
  ASSERT_EQ(details(*container), shown);
  const auto& navigation = pane->navigationViewModel();
  const std::vector<LVMPublishedValue> values = {
      lvmPublished("details.title", [=] { return shown->titlePublisher(); }, [=] { return shown->title(); }),
      lvmPublished("details.sectionViewModels", [=] { return shown->sectionViewModelsPublisher(); },
                   [=] { return shown->sectionViewModels(); }),
      lvmPublished("navigation.stack", [&] { return navigation.stackPublisher(); }, [&] { return navigation.stack(); },
                   pagesValue),
      lvmPublished("navigation.popoverMenu", [&] { return navigation.popoverMenuPublisher(); },
                   [&] { return navigation.popoverMenu(); }),
  };
  // The front menu is the last one on the popover's stack. It is looked up when a step runs, since
  // a menu is there only while its popover is open.
  const auto frontMenu = [&]() -> std::shared_ptr<LVMSecondaryMenuViewModel> {
    const auto& popover = navigation.popoverMenu();
    return popover && !popover->secondaryMenuStack().empty() ? popover->secondaryMenuStack().back() : nullptr;
  };
  const auto menuRow = [&](const std::string& description) -> std::shared_ptr<LVMSecondaryMenuItemViewModel> {
    if (auto menu = frontMenu())
      for (const auto& section : menu->sectionViewModels())
        for (const auto& row : section->itemViewModels())
          if (row->description() == description) return row;
    return nullptr;
  };
  // The steps run on shared state and their order matters: "Add Timer" can be found only after the
  // timer is removed, "When Ends" needs the timer back, and each choice needs the popover opened
  // by the step before it.
  const auto figures = lvmCheckPublishedValues({
      "LVMInspectorDetailsViewModel and LVMInspectorNavigationViewModel",
      values,
      {
          {"the teacher renames the first item", [&] { first->setTitle("Starter"); }, {"details.title"}},
          {"the teacher focuses the second item",
           [&] { container->editorItemFocused(*container->editorViewModel(), second); }, {"navigation.stack"}},
          {"the teacher focuses the first item again",
           [&] { container->editorItemFocused(*container->editorViewModel(), first); },
           {"navigation.stack", "details.sectionViewModels"}},
          {"the teacher takes the focus away",
           [&] { container->editorItemFocused(*container->editorViewModel(), nullptr); }, {"navigation.stack"}},
          {"the teacher focuses the first item",
           [&] { container->editorItemFocused(*container->editorViewModel(), first); },
           {"navigation.stack", "details.sectionViewModels"}},
          {"the teacher removes the timer",
           [&] {
             timerHeader(*shown)->rightButtonTapped();
             // Waiting inside the step lets the changes caused by the write arrive here and not be
             // counted against the next step.
             ASSERT_TRUE(waitFor([&] { return !firstItem(*document)->duration().realValue().has_value(); }));
           },
           {}, {"details.sectionViewModels"}, {"details.title"}},
          {"the teacher adds a timer",
           [&] {
             auto add = timerRow<LVMStatusDetailViewModel>(*shown);
             ASSERT_NE(add, nullptr);
             add->select();
             ASSERT_TRUE(waitFor([&] { return firstItem(*document)->duration().realValue() == 60.0; }));
           },
           {}, {"details.sectionViewModels"}, {"details.title"}},
          {"the teacher opens \"When Ends\"",
           [&] {
             auto whenEnds = timerRow<LVMTimerEndingBehaviorViewModel>(*shown);
             ASSERT_NE(whenEnds, nullptr);
             whenEnds->select();
           },
           {"navigation.popoverMenu"}},
          {"the teacher chooses \"Alert\"",
           [&] {
             auto alert = menuRow("Alert");
             ASSERT_NE(alert, nullptr);
             alert->select();
             ASSERT_TRUE(
                 waitFor([&] { return firstItem(*document)->endingBehavior() == MXKAgendaItemEndingBehaviorAlert; }));
           },
           {"navigation.popoverMenu"}, {"details.sectionViewModels"}, {"details.title"}},
          {"the teacher opens the action kinds",
           [&] {
             // Takes the last row of the last section, so the timer rows before it do not matter.
             // The cast and the ASSERT catch a layout in which another row comes last.
             auto add = std::dynamic_pointer_cast<LVMAddActionViewModel>(
                 shown->sectionViewModels().back()->itemViewModels().back());
             ASSERT_NE(add, nullptr);
             add->select();
           },
           {"navigation.popoverMenu"}},
          {"the teacher chooses \"Lock\"",
           [&] {
             auto lock = menuRow("Lock");
             ASSERT_NE(lock, nullptr);
             lock->select();
             ASSERT_TRUE(waitFor([&] { return firstItem(*document)->actions().size() == 1u; }));
           },
           {"navigation.popoverMenu"}, {"details.sectionViewModels"}, {"details.title"}},
      },
  });
  // The rename was the first step and did not wait for the document. Checking it last shows that
  // it arrived and that the later edits of the same item did not bring back "Warm-up".
  EXPECT_EQ(firstItem(*document)->title(), "Starter");
  RecordProperty("publishedValues", static_cast<int>(figures));
}

}  // namespace
