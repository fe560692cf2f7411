// The browser's toolbar, selection mode and menus on the tablet build,
// without a daemon.
#include <gtest/gtest.h>

#include "LessonaryViewModelKit/agenda_library/tests/LVMAgendaLibraryWithoutDaemon.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMNewAlertViewModel.h"
#include "LessonaryViewModelKit/agenda_library/requests/LVMDocumentBrowserViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/controls/LVMSearchBarViewModel.h"
#include "MentorixKit/agenda_store/MXKAgendaRequests.h"

namespace {

using Item = LVMNewNavigationToolbarViewModel::Item;

// Drives the browser view model as the app would and checks what it offers after each step. The
// tests feed agendas into the collection, read the right toolbar items back as strings, and run
// item, menu and alert handlers directly. The effects are then read from the browser's modal
// content, from the requests recorded by the performer and from the handedOver list. Toolbar and
// menus are fetched anew for each check, as the expected items change with search, selection and
// sort.
class LVMAgendaBrowserTabletTest : public LVMAgendaLibraryModelTest {
 protected:
  LVMAgendaBrowserTabletTest() : LVMAgendaLibraryModelTest(false) {}

  // Folds order, presence and enablement into one comparable list: an enabled item gives its bare
  // id, a disabled one gives for example "start.select.mode (disabled)".
  static std::vector<std::string> rightItems(LVMAgendaBrowserViewModel& browser) {
    std::vector<std::string> out;
    for (const auto& item : browser.navigationToolbar()->rightItems())
      out.push_back(item->id() + (item->isEnabled() ? "" : " (disabled)"));
    return out;
  }
  // Runs the handler of the first right item with this id. Enablement is not consulted, so a test
  // that cares must check rightItems() first. The item must be of the icon kind; std::get throws
  // for another kind.
  static void press(LVMAgendaBrowserViewModel& browser, const std::string& identifier) {
    for (const auto& item : browser.navigationToolbar()->rightItems()) {
      if (item->id() != identifier) continue;
      auto& kind = std::get<Item::IconKind>(item->kind().value);
      // Only selections and popovers can be pressed. An item whose primary interaction is a menu,
      // as view.sort has, matches neither branch and ends in the failure below.
      if (auto* selection = std::get_if<Item::Interaction::Selection>(&kind.interaction.primary.value))
        return selection->handler();
      if (auto* popover = std::get_if<Item::Interaction::Popover>(&kind.interaction.primary.value))
        return popover->handler();
    }
    // Non-fatal: the failure is recorded and the calling test runs on.
    ADD_FAILURE() << "no item " << identifier;
  }
};

TEST_F(LVMAgendaBrowserTabletTest, SelectionModeSwapsTheToolbarAndEnablesDeleteAndShareWithASelection) {
  auto browser = makeBrowser();
  EXPECT_FALSE(browser->collection()->isSelecting());
  // With an empty library there is nothing to select, so the item that starts selection mode is
  // disabled.
  browser->collection()->updateItemsWith(adding({}));
  EXPECT_EQ(rightItems(*browser), (std::vector<std::string>{"popup.agenda.browser", "view.sort", "create.agenda",
                                                             "start.select.mode (disabled)"}));
  browser->collection()->updateItemsWith(adding({descriptor("Plan"), descriptor("Atlas")}));
  // "zz" occurs in neither "Plan" nor "Atlas". The search disables the popup and create items,
  // while start.select.mode stays enabled.
  browser->searchBar()->searchFor(std::string("zz"));
  EXPECT_EQ(rightItems(*browser),
            (std::vector<std::string>{"popup.agenda.browser (disabled)", "view.sort", "create.agenda (disabled)",
                                      "start.select.mode"}))
      << "agendas the search hides still count";
  // The search must end here, so that the disabled popup item expected next is due to selection
  // mode alone.
  browser->searchBar()->searchFor(std::nullopt);

  press(*browser, "start.select.mode");
  EXPECT_TRUE(browser->collection()->isSelecting());
  EXPECT_EQ(rightItems(*browser),
            (std::vector<std::string>{"select.mode.delete (disabled)", "popup.agenda.browser (disabled)", "view.sort",
                                      "share.agenda (disabled)", "finish.select.mode"}));
  EXPECT_FALSE(browser->contextMenuFor("AgendaDocument-Plan").has_value()) << "no menus while selecting";
  // The create item is no agenda: while selecting, choosing it neither hands anything over nor
  // joins the selection.
  browser->collection()->selectItemWith(LVMAgendaCollection::createItemIdentifier);
  EXPECT_TRUE(handedOver.empty() && browser->collection()->selectedDescriptorIdentifiers().empty());
  browser->collection()->selectItemWith("AgendaDocument-Plan");
  EXPECT_EQ(rightItems(*browser), (std::vector<std::string>{"select.mode.delete", "popup.agenda.browser (disabled)",
                                                             "view.sort", "share.agenda", "finish.select.mode"}));

  // Deleting leaves selection mode before the request goes.
  press(*browser, "select.mode.delete");
  auto* prompt = std::get_if<LVMAgendaBrowserViewModel::AlertContent>(&browser->modalContent());
  ASSERT_NE(prompt, nullptr);
  // Held in a variable of its own, because prompt points into the browser's modal content, which
  // may be replaced once a choice is made.
  auto alert = prompt->viewModel;
  std::get<LVMNewAlertViewModel::Choice>(alert->kind()).first.select();
  EXPECT_FALSE(browser->collection()->isSelecting());
  // Fatal on a mismatch, since front() on an empty list would be undefined behaviour.
  ASSERT_EQ(performer->requests.size(), 1u);
  EXPECT_NE(std::dynamic_pointer_cast<MXKDeleteAgendasRequest>(performer->requests.front()), nullptr);

  // Entered this way, the mode also disables the sort and finish items, unlike after pressing
  // start.select.mode. It is therefore ended through endMultiSelect() and not through the toolbar.
  browser->collection()->beginMultiSelect();
  EXPECT_TRUE(browser->collection()->isSelecting());
  EXPECT_EQ(rightItems(*browser),
            (std::vector<std::string>{"select.mode.delete (disabled)", "popup.agenda.browser (disabled)",
                                      "view.sort (disabled)", "share.agenda (disabled)",
                                      "finish.select.mode (disabled)"}));
  browser->collection()->endMultiSelect();
}

TEST_F(LVMAgendaBrowserTabletTest, TheSortMenuShowsTheDirectionOfTheCurrentFieldAndTheViewItemItsMode) {
  auto browser = makeBrowser();
  auto sortMenu = [&] {
    for (const auto& item : browser->navigationToolbar()->rightItems())
      if (item->id() == "view.sort")
        return std::get<Item::Interaction::Menu>(std::get<Item::IconKind>(item->kind().value).interaction.primary.value)
            .menu;
    ADD_FAILURE() << "no sort item";
    // ADD_FAILURE does not leave the lambda, so an empty menu is returned; looking up an entry in
    // it then fails as well.
    return LVMMenuViewModel([] { return LVMMenuViewModel::Sections(); });
  };
  // Searches all sections of a newly fetched menu, so a lookup after select() sees the changed
  // state.
  auto entry = [&](const std::string& id) {
    for (const auto& section : sortMenu().sections())
      for (const auto& element : section.elements())
        if (element.id() == id) return element;
    ADD_FAILURE() << "no entry " << id;
    return LVMMenuViewModel::Element("", "", std::nullopt, {}, nullptr);
  };
  EXPECT_EQ(entry("sort.date").title(), "Date");
  EXPECT_EQ(entry("sort.date").iconName(), "chevron.down");
  EXPECT_TRUE(entry("sort.date").appearance().contains(LVMMenuViewModel::Element::Appearance::selected()));
  // Only the current sort field carries a chevron; the name field is not current and has no icon.
  EXPECT_EQ(entry("sort.name").iconName(), std::nullopt);
  EXPECT_EQ(entry("sort.grid").title(), "Icons");
  // Date is already the current field, so choosing it again turns the chevron from down to up.
  entry("sort.date").select();  // the tablet reverses the current field
  EXPECT_EQ(entry("sort.date").iconName(), "chevron.up");
  entry("sort.list").select();
  EXPECT_TRUE(entry("sort.list").appearance().contains(LVMMenuViewModel::Element::Appearance::selected()));
  // The toolbar item itself follows the chosen view mode, in both its symbol and its accessibility
  // text.
  for (const auto& item : browser->navigationToolbar()->rightItems()) {
    if (item->id() != "view.sort") continue;
    EXPECT_EQ(std::get<Item::SystemSymbol>(std::get<Item::IconKind>(item->kind().value).icon).name, "list.bullet");
    EXPECT_EQ(item->accessibilityString(), "List");
  }
}

TEST_F(LVMAgendaBrowserTabletTest, TheTabletHasNoTeacherItemNoMenuBarTargetAndNoRevealEntry) {
  auto browser = makeBrowser();
  browser->collection()->updateItemsWith(adding({descriptor("Plan")}));
  EXPECT_FALSE(LVMAgendaBrowserViewModel::canDisplayTeacherInfo());
  EXPECT_EQ(browser->targetForSystemMenuAction("showTeacherInfo"), nullptr);
  std::vector<std::string> ids;
  // The whole first section is compared in order, so an added reveal entry there would fail the
  // test.
  for (const auto& element : browser->contextMenuFor("AgendaDocument-Plan")->sections().front().elements())
    ids.push_back(element.id());
  EXPECT_EQ(ids, (std::vector<std::string>{"duplicate.agenda", "rename.agenda", "delete.agenda", "share.agenda"}));

  // The picker: cancel hands over nothing; no create row, no create item.
  auto picker = makeBrowser(LVMAgendaBrowserViewModel::Mode::popUp);
  EXPECT_EQ(rightItems(*picker), (std::vector<std::string>{"popup.agenda.browser", "view.sort"}));
  auto cancel = picker->navigationToolbar()->leftItems().front();
  // Cancel is a titled item on the left, which press() cannot reach: that looks only at right
  // items and expects the icon kind.
  std::get<Item::Interaction::Selection>(std::get<Item::TitledKind>(cancel->kind().value).interaction.primary.value)
      .handler();
  // Exactly one entry, false: cancelling reports once, and nothing earlier in this test handed
  // anything over.
  EXPECT_EQ(handedOver, std::vector<bool>{false});

  // A document browser that closes without a choice keeps the presenting
  // controller on the tablet.
  press(*browser, "popup.agenda.browser");
  auto* documentBrowser = std::get_if<LVMAgendaBrowserViewModel::DocumentBrowserContent>(&browser->modalContent());
  ASSERT_NE(documentBrowser, nullptr);
  // An empty URL stands for closing without a choice. It replaces the modal content, so
  // documentBrowser must not be used after this call.
  documentBrowser->viewModel->didPickDocumentAt(std::nullopt);
  // std::get throws unless the modal content is now NoModalContent, so this also checks that the
  // document browser request is gone.
  EXPECT_FALSE(std::get<LVMAgendaBrowserViewModel::NoModalContent>(browser->modalContent()).shouldDismissViewController);
}

}  // namespace
