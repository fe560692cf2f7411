/*
 * Builds secondary menus from hand-made rows and sections, then searches, updates, taps or
 * navigates them and compares what comes out, with no real view involved. Results are read in
 * three ways: the texts of the rows still listed, the reload events and empty views that MenuView
 * collects, and the callbacks that RecordingMenuDelegate writes down. MenuView hears only what
 * happens after it is made, so the point where a test creates it decides which events are counted.
 * One fixture sets the platform up with the desktop flag off and the other with it on, because
 * image positions, check marks and header heights differ between the two.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/tests/LVMUIKitTestSupport.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuNavigationViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSectionViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryPopoverMenu.h"
#include "platform/foundation/PFLocale.h"

namespace {

using Menu = LVMSecondaryMenuViewModel;
using Row = LVMSecondaryMenuItemViewModel;
using Section = LVMSecondaryMenuSectionViewModel;
using RowRef = std::shared_ptr<Row>;

// Options not named here keep their defaults, so a test that needs an image, a selected row or
// context menu entries fills in Row::Options itself.
RowRef row(std::string description, std::optional<std::string> segment = std::nullopt,
           std::optional<std::string> secondary = std::nullopt, Row::Style style = Row::Style::standard) {
  return std::make_shared<Row>(Row::Options{.searchSegment = std::move(segment),
                                            .description = std::move(description),
                                            .secondaryDescription = std::move(secondary),
                                            .style = style});
}

// A title adds a header row of its own to the section, ahead of the rows passed in; tests that
// want only their own rows listed pass std::nullopt.
std::shared_ptr<Section> section(std::optional<std::string> title, std::vector<RowRef> rows) {
  return std::make_shared<Section>(std::move(title), std::move(rows));
}

// Flattens the sections in order, so section boundaries are lost. Header rows are listed too, with
// the section's title as their text.
std::vector<std::string> shownTexts(const Menu& menu) {
  std::vector<std::string> texts;
  for (const auto& s : menu.sectionViewModels())
    for (const auto& r : s->itemViewModels()) texts.push_back(r->description());
  return texts;
}

// What a view keeps of the menu's events: the kind of each reload event and
// every empty view shown.
struct MenuView {
  // The sink captures the shared log rather than `this`, so it does not depend on the address of
  // the MenuView.
  explicit MenuView(const std::shared_ptr<Menu>& menu)
      : emptyViews(menu->emptyViewPublisher()),
        events(menu->subject().sink([](const pub::Completion<PFErrorRef>&) {},
                                    [log = eventLog](const Menu::CollectionReloadEvent& event) {
                                      // Each event other than SectionsLoaded is logged as
                                      // "reloaded", so a further kind of event would be counted
                                      // under that name too.
                                      log->push_back(std::holds_alternative<Menu::SectionsLoaded>(event) ? "loaded"
                                                                                                         : "reloaded");
                                    })) {
    // Drops whatever the publisher sent on subscribing, which leaves only the empty views shown
    // from here on.
    emptyViews.clear();
  }
  LVMRecorder<std::optional<Menu::Placeholder>> emptyViews;
  // Must stay declared before `events`: members are initialised in declaration order, and the sink
  // built for `events` copies this pointer.
  std::shared_ptr<std::vector<std::string>> eventLog = std::make_shared<std::vector<std::string>>();
  pub::AnyCancellable events;
};

// Records what the menu passes on to its delegate.
struct RecordingMenuDelegate : LVMSecondaryMenuDelegate {
  // One list for all the callbacks, so that a test also checks their order across different kinds.
  std::vector<std::string> calls;
  // Kept as a pointer so that a test can check that it is the row's own button and not an equal
  // copy.
  std::shared_ptr<Row::MenuButton> lastButton;
  void secondaryMenuSelectedItem(const std::shared_ptr<Menu>&, const std::shared_ptr<Item>& item) override {
    calls.push_back("selected " + item->description());
  }
  void secondaryMenuDismissed(const std::shared_ptr<Menu>&) override { calls.push_back("dismissed"); }
  void secondaryMenuSelectedContextMenuItem(const std::shared_ptr<Menu>&,
                                            const std::shared_ptr<Item::ContextMenuItem>& menuItem,
                                            const std::shared_ptr<Item>& item) override {
    calls.push_back("context " + menuItem->title() + " of " + item->description());
  }
  void secondaryMenuSelectedMenuButton(const std::shared_ptr<Menu>&, const std::shared_ptr<Item::MenuButton>& button,
                                       const std::shared_ptr<Item>& item) override {
    lastButton = button;
    calls.push_back("button of " + item->description());
  }
};

class LVMSecondaryMenuTest : public ::testing::Test {
 protected:
  void SetUp() override { flags = lvm_setUpPlatform("LVMSecondaryMenuTest", false); }
  std::shared_ptr<LVMTestPlatformFlags> flags;
};

TEST_F(LVMSecondaryMenuTest, SearchMatchesTheTrimmedTextIgnoringCaseButNotAccents) {
  struct Case {
    const char* text;
    std::vector<std::string> rows;
    std::optional<Menu::Placeholder> emptyView;
  };
  // Worded differently from "No Results", so a case cannot pass by showing the wrong one of the
  // two.
  const Menu::Placeholder placeholder = Menu::PlaceholderText{"Nothing to pick"};
  const Menu::Placeholder noResults = Menu::PlaceholderText{"No Results"};
  // Under a Turkish locale "İ" would lower to "i"; the match uses no locale.
  PFScopedLocale turkish("tr_TR");
  // "  Ab \n" is trimmed to "Ab" and found inside "cabinet" and at the start of "ABBA", but not in
  // "Äbe", where the accent makes another letter. Text that trims to nothing lists every row, in
  // the original order.
  const std::vector<Case> cases = {
      {"  Ab \n", {"cabinet", "ABBA"}, std::nullopt},
      {"AB", {"cabinet", "ABBA"}, std::nullopt},
      {"äb", {"Äbe"}, std::nullopt},
      {"a\u0308b", {"Äbe"}, std::nullopt},  // canonically equivalent to "äb"
      {"İ", {}, noResults},
      {"notes", {}, noResults},             // only in a second line
      {"zebra", {}, noResults},
      {" \t ", {"cabinet", "ABBA", "Äbe", "quiz"}, std::nullopt},
      {"", {"cabinet", "ABBA", "Äbe", "quiz"}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Built anew for each case because a menu remembers its last search, and rows filtered by one
    // case must not reach the next.
    auto menu = Menu::make({.placeholder = placeholder,
                            .sections = {section(std::nullopt, {row("cabinet"), row("ABBA"), row("Äbe"),
                                                                row("quiz", std::nullopt, "notes")})},
                            .isSearchable = true});
    MenuView view(menu);
    menu->searchViewModel()->searchFor(std::string(c.text), std::nullopt);
    EXPECT_EQ(shownTexts(*menu), c.rows) << c.text;
    // Each search publishes exactly one empty view, and that includes std::nullopt when rows were
    // found.
    EXPECT_EQ(*view.emptyViews, std::vector{c.emptyView}) << c.text;
    EXPECT_EQ(*view.eventLog, std::vector<std::string>{"reloaded"});
  }
}

TEST_F(LVMSecondaryMenuTest, EmptyViewFollowsTheSearchAndTheConfiguredPlaceholder) {
  // A spinner here, so that the configured placeholder differs in kind from the "No Results" text.
  const Menu::Placeholder placeholder = Menu::PlaceholderSpinner{};
  for (const bool hasPlaceholder : {true, false}) {
    auto menu = Menu::make({.placeholder = hasPlaceholder ? std::optional(placeholder) : std::nullopt,
                            .sections = {section(std::nullopt, {row("alpha")})},
                            .isSearchable = true});
    MenuView view(menu);
    auto search = menu->searchViewModel();
    search->searchBarDidBeginEditing();
    search->searchFor("zzz", std::nullopt);
    // Clearing the text with no row left shows the placeholder, or nothing.
    menu->updateSections({});
    search->searchFor(std::nullopt, std::nullopt);
    search->searchFor("alpha", std::nullopt);
    // One entry for each of the five calls above, in order; a value equal to the one before it is
    // still published. The update gives the placeholder although "zzz" was the last search,
    // whereas searching for "alpha" in the same empty menu gives "No Results".
    const std::vector<std::optional<Menu::Placeholder>> expected = {
        std::nullopt,                                           // editing began
        Menu::Placeholder(Menu::PlaceholderText{"No Results"}),  // nothing matched
        hasPlaceholder ? std::optional(placeholder) : std::nullopt,  // no sections at all
        hasPlaceholder ? std::optional(placeholder) : std::nullopt,  // empty search, still no rows
        Menu::Placeholder(Menu::PlaceholderText{"No Results"})};
    EXPECT_EQ(*view.emptyViews, expected);
    EXPECT_EQ(search->mostRecentSearchText(), "alpha");
  }
}

// Segments are compared by name only: "all" is an ordinary segment here, not one that lets every
// row through.
TEST_F(LVMSecondaryMenuTest, SegmentsFilterRowsAndDropHeadersAndSurviveCancel) {
  // Index 1 picks "mine", which only "Notes" carries. "Clock" and the "Apps" header have no
  // segment, so choosing any segment drops them.
  auto menu = Menu::make({.sections = {section("Apps", {row("Notes", "mine"), row("Maps", "all"), row("Clock")})},
                          .isSearchable = true,
                          .segments = std::vector<std::string>{"all", "mine"},
                          .defaultSegmentIndex = 1});
  // Filtered by the default segment at construction, with no event yet seen.
  EXPECT_EQ(shownTexts(*menu), std::vector<std::string>{"Notes"});
  EXPECT_EQ(menu->searchViewModel()->mostRecentSearchSegment(), "mine");
  MenuView view(menu);
  // Text and segment must both match. "Notes" and "Clock" contain an "o" but are not in "all", and
  // "Maps" is in "all" but has no "o", so nothing is left.
  menu->searchViewModel()->searchFor("o", "all");
  EXPECT_EQ(shownTexts(*menu), std::vector<std::string>{});
  // Cancelling empties the search text but still applies the segment it is given, so "Maps" comes
  // back alone and the stored text is "" rather than std::nullopt.
  menu->searchViewModel()->searchBarCancelButtonClicked("all");
  EXPECT_EQ(shownTexts(*menu), std::vector<std::string>{"Maps"});
  EXPECT_EQ(menu->searchViewModel()->mostRecentSearchText(), "");
  // One reload for the search and one for the cancel; the filtering at construction came before
  // the view subscribed.
  EXPECT_EQ(*view.eventLog, (std::vector<std::string>{"reloaded", "reloaded"}));
  // A search of the title keeps the header row only when no segment applies.
  menu->searchViewModel()->searchFor("app", std::nullopt);
  // "app" occurs in the header "Apps" but not in "Maps", so the header is listed without any of
  // its rows.
  EXPECT_EQ(shownTexts(*menu), std::vector<std::string>{"Apps"});
}

TEST_F(LVMSecondaryMenuTest, UpdateReappliesTheLastSearchToNewRows) {
  auto menu = Menu::make({.sections = {section(std::nullopt, {row("one")})}, .isSearchable = true});
  // Searched before MenuView exists, so this reload stays out of the log. The text is trimmed to
  // "tw", which "two" and "twelve" contain and "three" does not.
  menu->searchViewModel()->searchFor(" tw ", std::nullopt);
  MenuView view(menu);
  menu->updateSections({section(std::nullopt, {row("two"), row("three"), row("twelve")})});
  // The update first announces the new sections, then the repeated search filters them and
  // reloads; a view has to cope with both events for one update.
  EXPECT_EQ(*view.eventLog, (std::vector<std::string>{"loaded", "reloaded"}));
  EXPECT_EQ(shownTexts(*menu), (std::vector<std::string>{"two", "twelve"}));

  // Without a search, segments given at construction do not filter later sections.
  auto segmented = Menu::make({.sections = {section(std::nullopt, {row("a", "x"), row("b", "y")})},
                               .segments = std::vector<std::string>{"x", "y"}});
  // No default index is given, and the rows are filtered by the first segment, "x".
  EXPECT_EQ(shownTexts(*segmented), std::vector<std::string>{"a"});
  segmented->updateSections({section(std::nullopt, {row("c", "x"), row("d", "y")})});
  EXPECT_EQ(shownTexts(*segmented), (std::vector<std::string>{"c", "d"}));
}

TEST_F(LVMSecondaryMenuTest, MenuWithoutSectionsShowsPlaceholderOnlyOnceRefreshed) {
  const Menu::Placeholder placeholder = Menu::PlaceholderText{"Empty"};
  auto menu = Menu::make({.placeholder = placeholder});
  EXPECT_TRUE(std::holds_alternative<Menu::NoHeaders>(menu->headerMode()));
  // Construction alone leaves the empty view unset even though a placeholder is configured;
  // refreshCollection() is what brings it up and sends the "loaded" event.
  EXPECT_EQ(menu->emptyView(), std::nullopt);
  MenuView view(menu);
  menu->refreshCollection();
  EXPECT_EQ(*view.eventLog, std::vector<std::string>{"loaded"});
  EXPECT_EQ(menu->emptyView(), placeholder);
}

TEST_F(LVMSecondaryMenuTest, HeaderModeAndPopoverSize) {
  // The title decides the mode here: although the menu is searchable, its header is the first row
  // of the section and not a supplementary view.
  auto titled = Menu::make({.sections = {section("Title", {row("a")})}, .isSearchable = true});
  EXPECT_TRUE(std::holds_alternative<Menu::FirstItemInSection>(titled->headerMode()));
  auto searchable = Menu::make({.sections = {section(std::nullopt, {row("a")})}, .isSearchable = true});
  // std::get throws when the variant holds another alternative, so this line also checks that the
  // mode is SupplementaryHeaders.
  auto heights = std::get<Menu::SupplementaryHeaders>(searchable->headerMode()).viewModel;
  EXPECT_EQ(heights->firstSectionHeight(), 10.0);  // off the desktop build
  EXPECT_EQ(heights->otherSectionHeights(), 10.0);
  auto grouped = Menu::make({.style = Menu::Style::insetGrouped});
  heights = std::get<Menu::SupplementaryHeaders>(grouped->headerMode()).viewModel;
  EXPECT_EQ(heights->firstSectionHeight(), 16.0);
  EXPECT_EQ(heights->otherSectionHeights(), 4.0);

  EXPECT_TRUE(std::holds_alternative<Menu::AutoPopoverSize>(Menu::make({})->popoverSizeMode()));
  auto navigable = Menu::make({.type = Menu::SecondaryMenuType::navigablePopover});
  EXPECT_TRUE(std::holds_alternative<Menu::StandardPopoverSize>(navigable->popoverSizeMode()));
  EXPECT_TRUE(navigable->isPopover());
  // A size given explicitly is kept even for a full-screen menu, which does not count as a
  // popover.
  auto fixed = Menu::make({.type = Menu::SecondaryMenuType::fullScreen, .popoverSizeMode = Menu::FixedPopoverSize{320}});
  EXPECT_EQ(std::get<Menu::FixedPopoverSize>(fixed->popoverSizeMode()).extent, 320);
  EXPECT_FALSE(fixed->isPopover());
}

TEST_F(LVMSecondaryMenuTest, RowEventsReachTheDelegateWhileItLives) {
  // The ellipsis style is what gives this row a button; the standard row below has none, so
  // tapping there must add no call.
  auto ellipsis = row("More", std::nullopt, std::nullopt, Row::Style::ellipsis);
  auto plain = row("Plain");
  // Not listed among the options of any row: the row passes on whichever entry it is handed.
  auto entry = std::make_shared<Row::ContextMenuItem>("Rename");
  auto menu = Menu::make({.sections = {section(std::nullopt, {ellipsis, plain})}});
  auto delegate = std::make_shared<RecordingMenuDelegate>();
  menu->setDelegate(delegate);

  ellipsis->select();
  ellipsis->buttonTapped();
  plain->buttonTapped();  // no button: nothing
  plain->contextMenuItemSelected(entry);
  menu->menuWillDisappear();
  // Four calls for five actions, in the order they were made, as the tap on the row without a
  // button leaves no trace.
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"selected More", "button of More", "context Rename of Plain",
                                                       "dismissed"}));
  ASSERT_TRUE(ellipsis->menuButton());
  // Compares pointers: the delegate receives the very button that the row holds.
  EXPECT_EQ(delegate->lastButton, ellipsis->menuButton());
  EXPECT_EQ(ellipsis->menuButton()->systemIcon()->systemName(), "ellipsis");
  EXPECT_EQ(ellipsis->menuButton()->position(), Row::Position::trailing);

  // Gives up the test's own reference; the menu is not meant to keep its delegate alive.
  delegate.reset();
  plain->select();  // the delegate is gone: nothing happens, nothing breaks

  // A reloaded row refreshes the collection; rows added later get the menu too.
  MenuView view(menu);
  auto later = row("Later");
  menu->updateSections({section(std::nullopt, {later})});
  // Removes what updateSections() logged, so the event checked below can only come from the row's
  // reload.
  view.eventLog->clear();
  later->reload();
  EXPECT_EQ(*view.eventLog, std::vector<std::string>{"loaded"});
}

TEST_F(LVMSecondaryMenuTest, RowsAndSectionsAreTheirIdentity) {
  // Same text on purpose: rows are equal only to themselves, so a menu may list two rows that read
  // alike.
  auto a = row("Same"), b = row("Same");
  EXPECT_FALSE(*a == *b);
  EXPECT_TRUE(*a == *a);
  EXPECT_NE(a->popoverSourceViewId(), b->popoverSourceViewId());
  // The view id is the row's UUID written as text, and parsing it gives the id back.
  EXPECT_EQ(PFUUID::fromString(a->popoverSourceViewId()), a->id());

  auto titled = section("Only a title", {});
  // Stops the test here if the count is wrong, since the next line reads element 0.
  ASSERT_EQ(titled->itemViewModels().size(), 1u);
  EXPECT_TRUE(titled->itemViewModels()[0]->isHeader());
  // A header carries no segment, so filtering by any name removes it and the section ends up with
  // no rows.
  titled->filterItems(std::nullopt, "any");
  EXPECT_TRUE(titled->itemViewModels().empty());

  // An empty list still creates a context menu, one without entries, while leaving the option out
  // creates none, as the last check shows.
  auto noEntries = std::make_shared<Row>(Row::Options{.description = "x", .contextMenuItems = std::vector<std::shared_ptr<Row::ContextMenuItem>>{}});
  ASSERT_TRUE(noEntries->contextMenu());
  EXPECT_TRUE(noEntries->contextMenu()->menuItems().empty());
  EXPECT_FALSE(row("y")->contextMenu());
}

TEST_F(LVMSecondaryMenuTest, MenuSetsUpTheRowsItIsGiven) {
  // Starts as trailing so that the move to leading made by the menu can be seen.
  auto image = std::make_shared<Row::MenuImage>(Row::IconSource{std::make_shared<Row::SystemIcon>("star")},
                                                Row::Position::trailing, Row::Color::blue);
  auto first = std::make_shared<Row>(Row::Options{.image = image, .description = "Large", .secondaryDescription = "two lines"});
  auto toolbar = row("Toolbar");
  auto menu = Menu::make({.sections = {section(std::nullopt, {first, row("b")})},
                          .type = Menu::SecondaryMenuType::navigablePopover,
                          .isCheckable = true,
                          .bottomToolbar = toolbar});
  // Making the menu writes its settings into the row objects it was given, so rows the caller
  // still holds change as well.
  for (const auto& r : menu->sectionViewModels()[0]->itemViewModels()) {
    EXPECT_TRUE(r->isCheckable());
    EXPECT_TRUE(r->useLargeIconsInVarnix());
  }
  EXPECT_EQ(image->position(), Row::Position::leading);
  // The toolbar row gets the large icon setting like the others, but it is not made checkable.
  EXPECT_FALSE(toolbar->isCheckable());
  EXPECT_TRUE(toolbar->useLargeIconsInVarnix());
  EXPECT_EQ(first->accessibilityValue(), std::nullopt);  // checkable but not selected
  auto checked = std::make_shared<Row>(Row::Options{.description = "On", .isSelected = true});
  // Not read again: making this menu marks the row as checkable before its accessibility value is
  // read.
  auto checkMenu = Menu::make({.sections = {section(std::nullopt, {checked})}, .isCheckable = true});
  EXPECT_EQ(checked->accessibilityValue(), "Selected");
  // Off the desktop build only the row's own image is listed.
  EXPECT_TRUE(checked->images().empty());
}

// Sets the platform up as the other fixture does, but with the desktop flag on.
class LVMSecondaryMenuDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override { lvm_setUpPlatform("LVMSecondaryMenuDesktopTest", true); }
};

TEST_F(LVMSecondaryMenuDesktopTest, DesktopPopoversPutImagesTrailingAndShowCheckMarks) {
  // Gives each row its own image, because a menu changes the position on the image object itself
  // and a shared one would keep only the last change.
  auto makeImage = [] {
    return std::make_shared<Row::MenuImage>(Row::PaddingSource{}, Row::Position::leading, Row::Color::defaultColor);
  };
  auto popoverImage = makeImage(), navigableImage = makeImage();
  auto unchecked = std::make_shared<Row>(Row::Options{.image = popoverImage, .description = "Off"});
  auto checked = std::make_shared<Row>(Row::Options{.description = "On", .isSelected = true});
  auto popover = Menu::make({.sections = {section(std::nullopt, {unchecked, checked})}, .isCheckable = true});
  auto navigable = Menu::make({.sections = {section(std::nullopt, {std::make_shared<Row>(
                                                                      Row::Options{.image = navigableImage, .description = "N"})})},
                               .type = Menu::SecondaryMenuType::navigablePopover});
  // Both images start as leading. The default popover moves its image to trailing, while the
  // navigable one leaves it leading.
  EXPECT_EQ(popoverImage->position(), Row::Position::trailing);
  EXPECT_EQ(navigableImage->position(), Row::Position::leading);

  const auto uncheckedImages = unchecked->images();
  ASSERT_EQ(uncheckedImages.size(), 2u);
  EXPECT_EQ(uncheckedImages[0], popoverImage);
  // A row that is not selected lists the shared empty image where a selected one lists the check
  // mark, after its own image if it has one.
  EXPECT_EQ(uncheckedImages[1], Row::MenuImage::empty());
  const auto checkedImages = checked->images();
  ASSERT_EQ(checkedImages.size(), 1u);
  EXPECT_EQ(checkedImages[0]->systemIcon()->systemName(), "checkmark");

  auto searchable = Menu::make({.isSearchable = true});
  // The same kind of searchable menu has a height of 10 with the desktop flag off.
  EXPECT_EQ(std::get<Menu::SupplementaryHeaders>(searchable->headerMode()).viewModel->firstSectionHeight(), 1.0);
}

TEST_F(LVMSecondaryMenuTest, NavigationStackAndPopoverMenus) {
  auto root = Menu::make({}), child = Menu::make({});
  auto navigation = std::make_shared<LVMSecondaryMenuStackNavigationViewModel>(Menu::SecondaryMenuItemKind{root});
  // Subscribed before any change, so the initial stack with one menu is recorded as well.
  LVMRecorder<LVMSecondaryMenuStackNavigationViewModel::Stack> stacks(navigation->stackPublisher());
  EXPECT_EQ(navigation->rootSecondaryMenu(), root);
  ASSERT_EQ(navigation->stack().size(), 1u);

  using Popover = LVMSecondaryPopoverMenu<int>;
  // Created before the menus are appended, yet it lists them below: it reads the navigation's
  // current stack and keeps no copy from construction. The int merely stands for a source item and
  // is handed back as given.
  Popover shown(Popover::NavigableSecondaryMenu{navigation}, 7);
  navigation->append({child});
  // The same menu may be on the stack twice. Both entries wrap one object, so they are equal and
  // must also have equal hashes.
  navigation->append({child});
  EXPECT_EQ(navigation->stack()[1], navigation->stack()[2]);
  EXPECT_EQ(std::hash<Menu::SecondaryMenuItemKind>()(navigation->stack()[1]),
            std::hash<Menu::SecondaryMenuItemKind>()(navigation->stack()[2]));
  EXPECT_EQ(shown.secondaryMenuStack(), (std::vector<std::shared_ptr<Menu>>{root, child, child}));
  EXPECT_EQ(shown.sourceNavigationItem(), 7);

  navigation->removeLast();
  navigation->removeLast();
  // The third removal takes the root away too; the stack may become empty, and the root then reads
  // as null.
  navigation->removeLast();
  EXPECT_EQ(navigation->rootSecondaryMenu(), nullptr);
  // The current stack, then each change.
  std::vector<std::size_t> sizes;
  for (const auto& stack : *stacks) sizes.push_back(stack.size());
  // 1 is the stack at subscription, 2 and 3 come from the appends, and 2, 1, 0 from the three
  // removals.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 2, 3, 2, 1, 0}));

  // Without a navigation, the stack is just the one menu.
  Popover single(Popover::SecondaryMenu{child}, 1);
  EXPECT_EQ(single.secondaryMenuStack(), std::vector<std::shared_ptr<Menu>>{child});
}

}  // namespace
