/*
 * Checks the newer toolbar view model, the older toolbar with its items, and the bridge that shows
 * an older toolbar as a newer one. The newer toolbar runs its builders on refresh() and publishes
 * what they return, changed or not, while the older one announces changes by key. The bridge
 * observes those keys, wraps each older item in a newer one and publishes the result, so data
 * flows only from the older toolbar to the bridge. The last test drives one list of steps through
 * both sides, checking first the announced keys and then the published values.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "LessonaryViewModelKit/foundation/tests/LVMPublishedValuesCheck.h"
#include "LessonaryViewModelKit/foundation/tests/LVMUIKitTestSupport.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMConcreteContextMenuViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMConcreteNavigationToolbarViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMLegacyBackedNewNavigationToolbarViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNavigationToolbarButtonItemViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNewNavigationToolbarViewModel.h"
#include "MentorixKit/core/primitives/MXKNoOpImage.h"
#include "app/LSAStandInApp.h"

namespace {

using Toolbar = LVMNewNavigationToolbarViewModel;
using Item = Toolbar::Item;
using ItemRef = Toolbar::ItemRef;
using Items = Toolbar::Items;
using LegacyItem = LVMNavigationToolbarButtonItemViewModel;

// By default the item has no icon and no interaction, so two calls that differ only in title give
// items that compare equal.
ItemRef titled(std::string id, std::string title, std::optional<Item::Icon> icon = std::nullopt,
               Item::Interaction interaction = Item::Interaction::none()) {
  return std::make_shared<Item>(std::move(id), Item::TitledKind{std::move(title), std::move(icon), std::move(interaction)});
}

// Reduces a list to identifiers so that order and content can be compared in one go; the list must
// not contain null items.
std::vector<std::string> ids(const Items& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item->id());
  return out;
}

// What a toolbar view records: every value of the five publishers.
struct ToolbarView {
  // Subscribes to the five publishers on construction. Each recorder receives the current value at
  // once, so counts start at 1 and not at 0.
  explicit ToolbarView(const Toolbar& toolbar)
      : titles(toolbar.titlePublisher()),
        backButtons(toolbar.backButtonItemPublisher()),
        searchItems(toolbar.searchItemPublisher()),
        left(toolbar.leftItemsPublisher()),
        right(toolbar.rightItemsPublisher()) {}
  LVMRecorder<std::string> titles;
  LVMRecorder<ItemRef> backButtons;
  LVMRecorder<ItemRef> searchItems;
  LVMRecorder<Items> left;
  LVMRecorder<Items> right;
};

// True only for a wrapper around this very object, compared by pointer. The wrapper has to take
// the older item's identifier, inherit its tint and be enabled, even for items from
// itemWithIdentifier, which start out disabled: the older flag is not copied into the wrapper.
bool isLegacyOf(const ItemRef& item, const std::shared_ptr<LegacyItem>& legacy) {
  const auto* kind = std::get_if<Item::LegacyKind>(&item->kind().value);
  return kind && kind->viewModel == legacy && item->id() == legacy->identifier() && item->isEnabled() &&
         std::holds_alternative<Item::InheritTint>(item->tint());
}

TEST(LVMNewNavigationToolbarTest, PublishesWhatItsBuildersReturnOnEveryRefresh) {
  int count = 0;
  bool showsDelete = false;
  // Only title and right items get a builder; the others keep their defaults, which give no back
  // button, no search item and an empty left list. The closures read count and showsDelete by
  // reference, so both must outlive the toolbar.
  Toolbar toolbar(Toolbar::Builders{
      .title = [&] { return "Agendas (" + std::to_string(count) + ")"; },
      .rightItems =
          [&] {
            // The builder flattens its arguments in order: a null item disappears, a list is
            // spliced in, and a branch not taken adds nothing. With count 0 and showsDelete false
            // the result is a, b, c; with count 2 and showsDelete true, "delete" and "many"
            // follow.
            return Toolbar::ItemBuilder::build(
                titled("a", "A"), ItemRef(), Items{titled("b", "B"), titled("c", "C")},
                Toolbar::ItemBuilder::when(showsDelete, [] { return titled("delete", "Delete"); }),
                Toolbar::ItemBuilder::either(
                    count > 1, [] { return titled("many", "Many"); }, [] { return Items{}; }));
          },
  });
  ToolbarView view(toolbar);
  EXPECT_EQ(*view.titles, std::vector<std::string>{"Agendas (0)"});
  EXPECT_EQ(*view.backButtons, std::vector<ItemRef>{nullptr});
  EXPECT_EQ(*view.searchItems, std::vector<ItemRef>{nullptr});
  // One value was received, and that value is an empty list.
  ASSERT_EQ(view.left->size(), 1u);
  EXPECT_TRUE(view.left->front().empty());
  EXPECT_EQ(ids(toolbar.rightItems()), (std::vector<std::string>{"a", "b", "c"}));

  // The toolbar does not compare with the previous value: two refreshes without a change bring
  // each recorder from 1 value to 3.
  toolbar.refresh();
  toolbar.refresh();
  EXPECT_EQ(*view.titles, (std::vector<std::string>{"Agendas (0)", "Agendas (0)", "Agendas (0)"}));
  EXPECT_EQ(view.right->size(), 3u);
  EXPECT_EQ(view.searchItems->size(), 3u);

  count = 2;
  showsDelete = true;
  EXPECT_EQ(toolbar.title(), "Agendas (0)");  // nothing changes until the owner refreshes
  // One refresh runs the builders for title and items together, so both change from the same
  // state.
  toolbar.refresh();
  EXPECT_EQ(toolbar.title(), "Agendas (2)");
  EXPECT_EQ(ids(toolbar.rightItems()), (std::vector<std::string>{"a", "b", "c", "delete", "many"}));
  EXPECT_EQ(Toolbar::ItemBuilder::buildExpression(std::optional<ItemRef>()), Items{});
}

TEST(LVMNewNavigationToolbarTest, ItemsCompareByIdentifierAndKindIdentityOnly) {
  int pressed = 0;
  auto handler = [&] { ++pressed; };
  // A pair of items and whether they should be equal; what names the pair in a failure message.
  struct Case {
    const char* what;
    ItemRef a, b;
    bool equal;
  };
  // Equality looks at the identifier, which alternative the kind is, and which alternatives the
  // primary and secondary interactions are. Titles, icons, tint, the enabled flag and the closures
  // are left out, so an equal item may still need to be redrawn.
  const std::vector<Case> cases = {
      {"titles and icons differ", titled("x", "A"), titled("x", "B", Item::SystemSymbol{"trash"}), true},
      {"titled and icon", titled("x", "A"),
       std::make_shared<Item>("x", Item::IconKind{Item::SystemSymbol{"trash"}, Item::Interaction::none()}), false},
      {"identifiers differ", titled("x", "A"), titled("y", "A"), false},
      {"tint, enabled and accessibility differ", titled("x", "A"),
       std::make_shared<Item>("x", Item::TitledKind{"A", std::nullopt, Item::Interaction::none()}, Item::DestructiveTint{},
                              false, "Delete"),
       true},
      {"two selection handlers", titled("x", "A", std::nullopt, Item::Interaction::selection(handler)),
       titled("x", "A", std::nullopt, Item::Interaction::selection([] {})), true},
      {"selection and popover with one handler", titled("x", "A", std::nullopt, Item::Interaction::selection(handler)),
       titled("x", "A", std::nullopt, Item::Interaction::popover(handler)), false},
      {"selection and menu", titled("x", "A", std::nullopt, Item::Interaction::selection(handler)),
       titled("x", "A", std::nullopt, Item::Interaction::menu(LVMMenuViewModel::withElementBuilder([] {
                return LVMMenuViewModel::Elements{};
              }))),
       false},
      {"secondary interactions differ",
       titled("x", "A", std::nullopt, {Item::Interaction::Kind{Item::Interaction::None{}}, {Item::Interaction::Popover{handler}}}),
       titled("x", "A", std::nullopt, Item::Interaction::none()), false},
      {"two flexible spaces", std::make_shared<Item>("s", Item::FlexibleSpaceKind{}),
       std::make_shared<Item>("s", Item::FlexibleSpaceKind{}), true},
      {"flexible space and sidebar toggle", std::make_shared<Item>("s", Item::FlexibleSpaceKind{}),
       std::make_shared<Item>("s", Item::ToggleSidebarKind{}), false},
  };
  // Operator and isEqual must agree for each pair. Hashes are compared only where the items are
  // equal, as unequal items may share a hash.
  for (const Case& c : cases) {
    EXPECT_EQ(*c.a == *c.b, c.equal) << c.what;
    EXPECT_EQ(c.a->isEqual(*c.b), c.equal) << c.what;
    if (c.equal) {
      EXPECT_EQ(c.a->hash(), c.b->hash()) << c.what;
      EXPECT_EQ(c.a->kind().hash(), c.b->kind().hash()) << c.what;
    }
  }
  // The older layer's comparison with other objects.
  auto item = titled("x", "A");
  // Has the same identifier and title as the newer item but belongs to the older class, so the two
  // are unequal.
  LegacyItem other("x", "A", nullptr, 0, 0, 0, nullptr);
  EXPECT_FALSE(item->isEqual(other));
  EXPECT_EQ(item->className(), "LVMNewNavigationToolbarItemViewModel");
  // The cases share one counting handler; building, comparing and hashing items must not have run
  // it.
  EXPECT_EQ(pressed, 0);
}

TEST(LVMLegacyToolbarTest, ItemFactoriesAndEquality) {
  // Two Done items made alike are still unequal, whereas two flexible spaces are equal. Putting in
  // a new Done item therefore counts as a change to the list, and putting in a new space does not.
  auto done1 = LegacyItem::doneButtonItemWithSelectionHandler(nullptr);
  auto done2 = LegacyItem::doneButtonItemWithSelectionHandler(nullptr);
  EXPECT_FALSE(done1->isEqual(*done2));
  EXPECT_EQ(done1->title(), "Done");
  EXPECT_EQ(done1->itemType(), 4);
  EXPECT_EQ(done1->itemAppearance(), 1);
  EXPECT_TRUE(LegacyItem::flexibleSpaceItem()->isEqual(*LegacyItem::flexibleSpaceItem()));
  EXPECT_EQ(LegacyItem::flexibleSpaceItem()->identifier(), "com.vorel.lessonary.toolbar.flexibleSpace");
  EXPECT_EQ(LegacyItem::toggleSidebarItem()->itemType(), 2);
  auto back = LegacyItem::backButtonItemWithIdentifierTitle("back", "Classes");
  EXPECT_EQ(back->itemType(), 3);
  EXPECT_EQ(back->itemAppearance(), 2);
  back->select();  // does nothing, and does not fail

  int selected = 0;
  // An item made this way starts out disabled, but select() does not check the flag and runs the
  // handler; holding back a disabled item is up to the caller.
  auto item = LegacyItem::itemWithIdentifier("share", "Share", nullptr, 0, 2, [&] { ++selected; });
  EXPECT_FALSE(item->isEnabled());
  item->select();
  EXPECT_EQ(selected, 1);
  item->setTitle("Share All");
  // The spoken text was taken from the title at creation and does not follow a later setTitle, so
  // whoever renames an item must set it separately.
  EXPECT_EQ(item->accessibilityString(), "Share");
  // Made with the title that item has by now, since the title counts in this comparison, unlike in
  // that of the newer items.
  auto same = LegacyItem::itemWithIdentifier("share", "Share All", nullptr, 0, 2, nullptr);
  same->setEnabled(true);
  same->setSideDetailText("3");
  EXPECT_TRUE(item->isEqual(*same));  // flags, detail and handler do not count
  // Adds nothing to its base. It shows that the class itself is compared: equal fields in a
  // subclass do not make an equal item.
  struct SubItem : LegacyItem {
    using LegacyItem::LegacyItem;
  };
  SubItem sub("share", "Share All", nullptr, 0, 0, 2, nullptr);
  EXPECT_FALSE(item->isEqual(sub));
}

TEST(LVMLegacyToolbarTest, UpdateSkipsEqualListsAndAnnouncesRealChanges) {
  auto toolbar = std::make_shared<LVMConcreteNavigationToolbarViewModel>();
  int announcements = 0;
  auto token = toolbar->addObserver(LVMNavigationToolbarLeftItemsKey, PFKeyValueObservingOptionNew,
                                    [&](const PFKeyValueChange&) { ++announcements; });
  auto a = LegacyItem::flexibleSpaceItem();
  // Going from an absent list to one item is the first change. The next list holds a different
  // object that is equal, so it is skipped and the count stays at 1.
  toolbar->updateLeftItems(LVMNavigationToolbarViewModel::Items{a});
  toolbar->updateLeftItems(LVMNavigationToolbarViewModel::Items{LegacyItem::flexibleSpaceItem()});  // equal
  EXPECT_EQ(announcements, 1);
  toolbar->updateLeftItems(std::nullopt);
  EXPECT_EQ(announcements, 2);
  EXPECT_EQ(toolbar->leftItems(), std::nullopt);
  // Absent equals absent, so the count stays at 2.
  toolbar->updateLeftItems(std::nullopt);
  EXPECT_EQ(announcements, 2);
}

TEST(LVMLegacyToolbarTest, BridgeFollowsTheOlderToolbarThroughObservedChanges) {
  // The three older items stay in local pointers so that isLegacyOf can check that the bridge
  // wraps these objects and not copies of them.
  auto back = LegacyItem::backButtonItemWithIdentifierTitle("class.back", "Classes");
  auto share = LegacyItem::itemWithIdentifier("class.share", "Share", nullptr, 0, 2, nullptr);
  auto lock = LegacyItem::itemWithIdentifier("class.lock", "Lock", nullptr, 1, 0, nullptr);
  // The left list is absent here, which the bridge reports as an empty list because its own lists
  // have no absent state.
  auto backing = std::make_shared<LVMConcreteNavigationToolbarViewModel>("Period 1", back, std::nullopt,
                                                                         LVMNavigationToolbarViewModel::Items{share, lock});
  auto bridge = std::make_shared<LVMLegacyBackedNewNavigationToolbarViewModel>(backing);
  // Mirrors the older toolbar as soon as it is made.
  EXPECT_EQ(bridge->title(), "Period 1");
  ASSERT_TRUE(bridge->backButtonItem());
  EXPECT_TRUE(isLegacyOf(bridge->backButtonItem(), back));
  EXPECT_TRUE(bridge->leftItems().empty());
  ASSERT_EQ(bridge->rightItems().size(), 2u);
  EXPECT_TRUE(isLegacyOf(bridge->rightItems()[0], share));
  EXPECT_TRUE(isLegacyOf(bridge->rightItems()[1], lock));
  EXPECT_EQ(bridge->searchItem(), nullptr);

  ToolbarView view(*bridge);
  // Drops the values delivered on subscribing, so that the counts below cover only what the older
  // toolbar's changes bring. The left recorder is not cleared and its count is not checked.
  view.titles.clear();
  view.backButtons.clear();
  view.right.clear();
  const ItemRef firstBack = bridge->backButtonItem();

  // Each setter reaches the bridge by itself: one title, where the absent one becomes an empty
  // string, two back button values and one right list.
  backing->setTitle(std::nullopt);
  backing->setBackButtonItem(nullptr);
  backing->setBackButtonItem(back);
  backing->setRightItems(LVMNavigationToolbarViewModel::Items{lock});
  backing->setLeftItems(LVMNavigationToolbarViewModel::Items{share});
  EXPECT_EQ(*view.titles, std::vector<std::string>{""});
  ASSERT_EQ(view.backButtons->size(), 2u);
  EXPECT_EQ((*view.backButtons)[0], nullptr);
  // A new wrapper that compares equal to the earlier one.
  EXPECT_NE((*view.backButtons)[1], firstBack);
  // Both wrappers hold the same older item under the same identifier, which makes them equal. Code
  // that must know whether the back button changed should compare items and not pointers.
  EXPECT_TRUE(*(*view.backButtons)[1] == *firstBack);
  ASSERT_EQ(view.right->size(), 1u);
  EXPECT_EQ(ids(view.right->front()), std::vector<std::string>{"class.lock"});
  EXPECT_EQ(ids(bridge->leftItems()), std::vector<std::string>{"class.share"});

  // Its own refresh runs its constant builders, until the older toolbar next changes.
  bridge->refresh();
  // The bridge's builders do not read the older toolbar, which still has its back button and right
  // item here. Calling refresh() is therefore no way to bring a bridge up to date; it wipes what
  // was mirrored.
  EXPECT_EQ(bridge->backButtonItem(), nullptr);
  EXPECT_TRUE(bridge->rightItems().empty());
  backing->setTitle("Period 2");
  EXPECT_EQ(bridge->title(), "Period 2");

  // The older toolbar does not keep the bridge alive, and outlives it quietly.
  std::weak_ptr<LVMLegacyBackedNewNavigationToolbarViewModel> weak = bridge;
  // The bridge's observation must end with the bridge, or the title change below would call into a
  // destroyed object. The check that the key has no observers left confirms it.
  bridge.reset();
  EXPECT_TRUE(weak.expired());
  backing->setTitle("Period 3");
  EXPECT_FALSE(backing->hasObserversForKey(LVMNavigationToolbarTitleKey));
}

// A screen's older toolbar and one of its items, over the stand-in app, as
// the older views bind to them by key and the newer views follow the bridge
// over the same toolbar: every key answers its getter; each setter announces
// its key once (also with a value equal to the last), an update with an
// equal list announces nothing; the bridge publishes each key it mirrors
// once per announcement and nothing for a change inside an item, which the
// views read from the item itself.
class LVMLegacyToolbarInTheAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The platform is set up before the app, which is told to leave the model library alone so
    // that the primitives chosen here stay in use.
    lvm_setUpPlatform("LegacyToolbarInTheApp", true);
    app = LSAStandInApp::make({.appName = "Lessonary", .setsUpModelLibrary = false});
    app->start();
  }
  std::shared_ptr<LSAStandInApp> app;
};

TEST_F(LVMLegacyToolbarInTheAppTest, TheToolbarAndItsItemsAnswerByKeyAndTheBridgeMirrorsTheirAnnouncements) {
  using Legacy = LVMNavigationToolbarViewModel;
  auto back = LegacyItem::backButtonItemWithIdentifierTitle("class.back", "Classes");
  auto add = LegacyItem::itemWithIdentifier("class.add", "Add", nullptr, 0, 0, nullptr);
  auto edit = LegacyItem::itemWithIdentifier("class.edit", "Edit", nullptr, 1, 0, nullptr);
  // The left list is empty and not absent. The older toolbar treats the two as different, so the
  // later step that makes it absent is a real change and is announced.
  auto toolbar = std::make_shared<LVMConcreteNavigationToolbarViewModel>(
      "Period 1", back, Legacy::Items{}, Legacy::Items{LegacyItem::flexibleSpaceItem(), add});
  // Made before the key check, so it already follows the toolbar during the first run of the
  // steps.
  auto bridge = std::make_shared<LVMLegacyBackedNewNavigationToolbarViewModel>(toolbar);

  // Each step changes the older toolbar as a screen does; the keys it
  // announces there and the values the bridge publishes.
  struct Step {
    std::string what;
    // Captures the toolbar and items by reference and is run once by each of the two checks, so it
    // must work a second time from the restored first state.
    std::function<void()> change;
    std::set<std::string> announces;
    // Has the same keys as announces in the steps below, since a change the older toolbar stays
    // silent about cannot reach the bridge.
    std::set<std::string> publishes;
  };
  // The order matters, as steps build on earlier ones: the left list staying absent is silent only
  // because the step before made it absent, and Edit joins only because the right list held just
  // the space and Add. Setting the unchanged right items again still announces, because the set
  // methods do not compare as the update methods do.
  const std::vector<Step> steps = {
      {"the screen renames its toolbar", [&] { toolbar->setTitle("Period 2"); }, {"title"}, {"title"}},
      {"the title goes", [&] { toolbar->setTitle(std::nullopt); }, {"title"}, {"title"}},
      {"the back button goes", [&] { toolbar->setBackButtonItem(nullptr); }, {"backButtonItem"}, {"backButtonItem"}},
      {"the back button comes back", [&] { toolbar->setBackButtonItem(back); }, {"backButtonItem"}, {"backButtonItem"}},
      {"equal right items, made anew",
       [&] { toolbar->updateRightItems(Legacy::Items{LegacyItem::flexibleSpaceItem(), add}); }, {}, {}},
      {"an Edit item joins the right",
       [&] { toolbar->updateRightItems(Legacy::Items{LegacyItem::flexibleSpaceItem(), add, edit}); },
       {"rightItems"}, {"rightItems"}},
      {"the right items are set again unchanged", [&] { toolbar->setRightItems(toolbar->rightItems()); },
       {"rightItems"}, {"rightItems"}},
      {"the left list goes", [&] { toolbar->updateLeftItems(std::nullopt); }, {"leftItems"}, {"leftItems"}},
      {"the left list stays absent", [&] { toolbar->updateLeftItems(std::nullopt); }, {}, {}},
      {"the Add item is renamed and enabled",
       [&] {
         // Both changes are announced by the item under its own keys. The toolbar still holds the
         // same object, so neither the toolbar nor the bridge has anything to report.
         add->setTitle("Add Class");
         add->setEnabled(true);
       },
       {}, {}},
  };
  std::vector<LVMSourceDriver> keyDrivers;
  std::vector<LVMPublishDriver> publishDrivers;
  // Both driver lists come from the same steps, so the two checks cannot drift apart when a step
  // is added or changed.
  for (const auto& step : steps) {
    keyDrivers.push_back({step.what, {}, step.change, step.announces});
    publishDrivers.push_back({step.what, step.change, step.publishes});
  }
  // Runs the steps for the first time. Each key is paired with its getter, so the value read by
  // key can be compared with what the method returns.
  const auto toolbarKeys = lvmCheckObservableKeys({
      "LVMConcreteNavigationToolbarViewModel",
      [&]() -> PFObservable& { return *toolbar; },
      LVMConcreteNavigationToolbarViewModel::observableKeys(),
      {
          {"title", [&] { return lvm_observableValue(toolbar->title()); }},
          {"backButtonItem", [&] { return lvm_observableValue(toolbar->backButtonItem()); }},
          {"leftItems", [&] { return lvm_observableValue(toolbar->leftItems()); }},
          {"rightItems", [&] { return lvm_observableValue(toolbar->rightItems()); }},
      },
      keyDrivers,
  });

  // The bridge runs the same steps from where the key check left the
  // toolbar: back to the first state.
  toolbar->setTitle("Period 1");
  // Edit has to leave the right list and the left list has to be present again, or their steps
  // would change nothing on the second run. The back button needs no reset because the steps end
  // with it in place. The Add item keeps its new title and enabled flag, which the bridge's values
  // do not show.
  toolbar->setLeftItems(Legacy::Items{});
  toolbar->setRightItems(Legacy::Items{LegacyItem::flexibleSpaceItem(), add});
  // Lists are compared by identifier, because the bridge makes new wrappers when it mirrors a list
  // and their pointers say nothing about content.
  const auto shown = [](const Toolbar::Items& items) {
    PFValue::Array out;
    for (const auto& item : items) out.push_back(PFValue(item->id()));
    return PFValue(std::move(out));
  };
  // A missing item becomes an empty value, which sets it apart from an item with any identifier.
  const auto shownItem = [](const ItemRef& item) { return item ? PFValue(item->id()) : PFValue(); };
  // Runs the steps a second time, now watching the publishers. The search item is listed although
  // no step names it, so that an unexpected value from its publisher shows up. The closures copy
  // the shared pointer and so hold the bridge themselves.
  const auto bridgeValues = lvmCheckPublishedValues({
      "LVMLegacyBackedNewNavigationToolbarViewModel",
      {
          lvmPublished("title", [=] { return bridge->titlePublisher(); }, [=] { return bridge->title(); }),
          lvmPublished("backButtonItem", [=] { return bridge->backButtonItemPublisher(); },
                       [=] { return bridge->backButtonItem(); }, shownItem),
          lvmPublished("searchItem", [=] { return bridge->searchItemPublisher(); }, [=] { return bridge->searchItem(); },
                       shownItem),
          lvmPublished("leftItems", [=] { return bridge->leftItemsPublisher(); }, [=] { return bridge->leftItems(); },
                       shown),
          lvmPublished("rightItems", [=] { return bridge->rightItemsPublisher(); },
                       [=] { return bridge->rightItems(); }, shown),
      },
      publishDrivers,
  });
  // The steps end with the title absent, the back button returned and Edit added; this and the
  // next checks look at that final state through the bridge.
  EXPECT_EQ(bridge->title(), "") << "an absent title reads as empty";
  ASSERT_TRUE(bridge->backButtonItem());
  EXPECT_TRUE(isLegacyOf(bridge->backButtonItem(), back));
  EXPECT_EQ(ids(bridge->rightItems()),
            (std::vector<std::string>{"com.vorel.lessonary.toolbar.flexibleSpace", "class.add", "class.edit"}));

  // One item, as an older view draws it: the fixed fields by key too, which
  // the items' equality is worded in.
  auto icon = std::make_shared<MXKNoOpImage>(std::vector<std::string>{"plus"});
  auto menu = std::make_shared<LVMConcreteContextMenuViewModel>();
  // Identifier, type, appearance and presentation style have a getter here but no step that
  // changes them, so only their reading by key is checked. The step that enables Edit is a real
  // change, since the earlier steps enabled only Add.
  const auto itemKeys = lvmCheckObservableKeys({
      "LVMNavigationToolbarButtonItemViewModel",
      [&]() -> PFObservable& { return *edit; },
      LegacyItem::observableKeys(),
      {
          {"enabled", [&] { return PFValue(edit->isEnabled()); }},
          {"hidden", [&] { return PFValue(edit->isHidden()); }},
          {"identifier", [&] { return PFValue(edit->identifier()); }},
          {"itemType", [&] { return lvm_observableValue(edit->itemType()); }},
          {"itemAppearance", [&] { return lvm_observableValue(edit->itemAppearance()); }},
          {"presentationStyle", [&] { return lvm_observableValue(edit->presentationStyle()); }},
          {"title", [&] { return PFValue(edit->title()); }},
          {"icon", [&] { return lvm_observableValue(edit->icon()); }},
          {"sideDetailText", [&] { return lvm_observableValue(edit->sideDetailText()); }},
          {"menu", [&] { return lvm_observableValue(edit->menu()); }},
          {"accessibilityString", [&] { return PFValue(edit->accessibilityString()); }},
      },
      {
          {"the screen enables it", {}, [&] { edit->setEnabled(true); }, {"enabled"}},
          {"the screen hides it", {}, [&] { edit->setHidden(true); }, {"hidden"}},
          {"it is renamed", {}, [&] { edit->setTitle("Edit Classes"); }, {"title"}},
          {"it gets an icon", {}, [&] { edit->setIcon(icon); }, {"icon"}},
          {"it shows a count", {}, [&] { edit->setSideDetailText(std::string("3")); }, {"sideDetailText"}},
          {"it gets a menu", {}, [&] { edit->setMenu(menu); }, {"menu"}},
          {"its spoken text changes", {}, [&] { edit->setAccessibilityString("Edit the classes"); },
           {"accessibilityString"}},
      },
  });
  // The steps above have run by now, so the key must give the icon they set.
  EXPECT_EQ(edit->valueForKey("icon"), lvm_observableValue(std::shared_ptr<MXKImage>(icon)));
  // Edit was made with 1 as its fourth argument, and read by key that number comes back as a
  // 64-bit integer.
  EXPECT_EQ(edit->valueForKey("itemAppearance"), PFValue(std::int64_t{1}));
  // Add was renamed to "Add Class" in both runs, and its spoken text has not followed.
  EXPECT_EQ(add->accessibilityString(), "Add") << "the title given at creation";
  // The counts go into the test's result as properties, for information; no check depends on them.
  RecordProperty("observableKeys", static_cast<int>(toolbarKeys.keys + itemKeys.keys));
  RecordProperty("publishedValues", static_cast<int>(bridgeValues));
}

}  // namespace
