/*
 * Checks how the small controls turn a user's action into handler calls and published changes. The
 * segmented-control tests write item handlers and index changes into one shared log, which makes
 * their order visible. The search bar is checked for what its sanitiser passes on and for which
 * focus requests a subscriber receives. The popup keeps a completion from the dismissal until its
 * view reports that it has gone, and runs it once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "LessonaryViewModelKit/foundation/tests/LVMUIKitTestSupport.h"
#include "LessonaryViewModelKit/foundation/uikit/controls/LVMActivityPopupViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/controls/LVMButtonViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/controls/LVMSearchBarViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/controls/LVMSegmentedControlViewModel.h"

namespace {

using Control = LVMSegmentedControlViewModel;

// A control of `count` items, the ones in `selected` created selected; each
// item's handler logs "selected <i>", and the control's index changes log
// "index <i>" after the current one.
struct ControlFixture {
  // Declared first so that it is destroyed last: the handlers and the index subscription below
  // write into it.
  std::vector<std::string> log;
  std::shared_ptr<Control> control;
  std::optional<LVMRecorder<int>> indexes;

  // `selected` may name no item or several, to reach the odd starting states. With `deselects` the
  // control gets a handler for choosing the selected segment again. The closures capture this
  // fixture's address, so it must not be copied or moved.
  ControlFixture(int count, std::vector<int> selected, bool deselects) {
    Control::Items items;
    for (int i = 0; i < count; ++i)
      items.push_back(std::make_shared<Control::Item>(
          "icon" + std::to_string(i), std::nullopt, std::find(selected.begin(), selected.end(), i) != selected.end(),
          [this, i] { log.push_back("selected " + std::to_string(i)); }));
    // A null function means the control has no deselection handler, which changes what a second
    // choice of the same segment does.
    control = Control::make(std::move(items), deselects ? std::function<void()>([this] { log.push_back("deselected"); })
                                                        : nullptr);
    indexes.emplace(control->selectedIndexPublisher().map([this](const int& index) {
      log.push_back("index " + std::to_string(index));
      return index;
    }));
    // Drops the current index that the subscription has logged, so each test sees only what its
    // own choices cause.
    log.clear();
  }
  // Chooses through the item, the way a segment's view would, not through the control.
  void choose(int i) { control->items()[static_cast<std::size_t>(i)]->select(); }
  // Reads the items' own flags, which can disagree with the control's index in the starting states
  // below.
  std::vector<bool> marks() const {
    std::vector<bool> out;
    for (const auto& item : control->items()) out.push_back(item->isSelected());
    return out;
  }
};

TEST(LVMSegmentedControlTest, ChoosingSegmentsMovesTheMarkAndPublishesBeforeTheHandler) {
  ControlFixture f(3, {2}, false);
  EXPECT_EQ(f.control->selectedIndex(), 2);
  EXPECT_EQ(f.control->selectedItem(), f.control->items()[2]);
  f.choose(1);
  // The index goes out first, so an item's handler already finds the control in its new state.
  EXPECT_EQ(f.log, (std::vector<std::string>{"index 1", "selected 1"}));
  EXPECT_EQ(f.marks(), (std::vector<bool>{false, true, false}));
  // The selected segment again, with no deselection handler: it stays marked.
  f.log.clear();
  f.choose(1);
  EXPECT_TRUE(f.log.empty());
  EXPECT_EQ(f.marks(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(f.control->selectedIndex(), 1);
}

TEST(LVMSegmentedControlTest, StartingStates) {
  ControlFixture several(3, {1, 2}, false);
  // With items 1 and 2 both marked, the control takes the first marked one as its index and leaves
  // the other mark alone.
  EXPECT_EQ(several.control->selectedIndex(), 1);
  EXPECT_EQ(several.marks(), (std::vector<bool>{false, true, true}));
  several.choose(0);
  // Moving from 1 to 0 clears item 1 and marks item 0; item 2 was never the control's selection,
  // so its mark stays.
  EXPECT_EQ(several.marks(), (std::vector<bool>{true, false, true}));  // only the control's own mark moves

  // Nothing marked: index 0, and choosing 0 is choosing the selected segment.
  ControlFixture none(2, {}, false);
  // An index of 0 therefore doesn't prove that segment 0 is marked.
  EXPECT_EQ(none.control->selectedIndex(), 0);
  none.choose(0);
  EXPECT_TRUE(none.log.empty());
  EXPECT_EQ(none.marks(), (std::vector<bool>{false, false}));
}

TEST(LVMSegmentedControlTest, DeselectionHandlerClearsTheSelection) {
  ControlFixture f(2, {0}, true);
  f.choose(0);
  // The order is reversed compared with a choice: the handler runs before the index changes to -1.
  EXPECT_EQ(f.log, (std::vector<std::string>{"deselected", "index -1"}));
  // While the index is -1 there is no selected item, so callers need a null check.
  EXPECT_EQ(f.control->selectedItem(), nullptr);
  EXPECT_EQ(f.marks(), (std::vector<bool>{false, false}));
  f.log.clear();
  f.choose(0);
  // The index is -1 by now, so segment 0 counts as a new choice and not as another deselection.
  EXPECT_EQ(f.log, (std::vector<std::string>{"index 0", "selected 0"}));

  // An item outlives its control: choosing it does nothing.
  auto orphan = f.control->items()[1];
  f.indexes.reset();
  f.control.reset();
  orphan->select();
  // The mark is set by the control, not by the item, so with the control gone it stays off.
  EXPECT_FALSE(orphan->isSelected());
}

TEST(LVMSearchBarTest, SearchGoesThroughTheSanitiserAndFocusIsNotReplayed) {
  std::vector<std::optional<std::string>> searches;
  // Without a sanitiser the text goes to the handler as it came, a missing text included.
  LVMSearchBarViewModel plain([&](const auto& text) { searches.push_back(text); }, nullptr, true);
  plain.searchFor(std::nullopt);
  plain.searchFor("Maps");
  LVMSearchBarViewModel trimmed([&](const auto& text) { searches.push_back(text); },
                                [](const std::optional<std::string>& text) -> std::optional<std::string> {
                                  // Keeps the first two characters, so "Maps" becomes "Ma". A
                                  // missing text is sanitised as well and comes out as "none".
                                  return text ? std::optional(text->substr(0, 2)) : std::string("none");
                                },
                                false);
  trimmed.searchFor("Maps");
  trimmed.searchFor(std::nullopt);
  EXPECT_EQ(searches, (std::vector<std::optional<std::string>>{std::nullopt, "Maps", "Ma", "none"}));
  EXPECT_TRUE(plain.hidesSearchBarWhenScrolling());

  plain.focus();
  // The focus requested before this subscription must not show up; a late subscriber gets only
  // later requests.
  LVMRecorder<bool> focus(plain.focusPublisher());
  plain.focus();
  plain.focus();
  plain.unfocus();
  // Two requests in a row both arrive: equal values are not merged, so a field that lost focus by
  // other means can be focused again.
  EXPECT_EQ(*focus, (std::vector<bool>{true, true, false}));
  EXPECT_FALSE(plain.isFirstResponder());
}

TEST(LVMButtonAndPopupTest, ButtonRunsItsHandlerAndPopupCompletesOnceAfterItsViewHasGone) {
  int pressed = 0;
  LVMConcreteButtonViewModel button("Continue", nullptr, [&] { ++pressed; });
  EXPECT_TRUE(button.isEnabled());
  EXPECT_EQ(button.accessibilityText(), std::nullopt);
  button.setEnabled(false);
  // The handler runs although the button is disabled. The model doesn't check its own flag, so the
  // view has to hold back the press.
  button.select();
  EXPECT_EQ(pressed, 1);
  LVMConcreteButtonViewModel noHandler("Skip", nullptr, nullptr);
  noHandler.select();

  std::vector<std::string> log;
  auto popup = std::make_shared<LVMConcreteActivityPopupViewModel>("Preparing");
  int hiddenChanges = 0;
  // Holding the token keeps the observation going; it is reset further down before the key check
  // takes over.
  auto token = popup->addObserver("hidden", PFKeyValueObservingOptionNew, [&](const auto&) { ++hiddenChanges; });
  popup->dismissWithCompletion([&] { log.push_back("first"); });
  // The popup is already hidden, so this completion is dropped and no second change of "hidden" is
  // sent.
  popup->dismissWithCompletion([&] { log.push_back("second"); });
  EXPECT_TRUE(popup->isHidden());
  EXPECT_EQ(hiddenChanges, 1);
  // Hiding is only a request to the view; the completion waits for didDismiss.
  EXPECT_TRUE(log.empty());
  popup->didDismiss();
  // The completion was handed out by the first call, so a repeated report from the view finds
  // nothing to run.
  popup->didDismiss();
  EXPECT_EQ(log, std::vector<std::string>{"first"});

  // Bound as the app's popup binds to it: shown again, dismissed once,
  // dismissed again while hidden.
  token.reset();
  // Each step gives an action and the keys that must be notified by it. An empty last list means
  // the action leaves the state as it was and must notify nothing.
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteActivityPopupViewModel",
      [&]() -> PFObservable& { return *popup; },
      LVMConcreteActivityPopupViewModel::observableKeys(),
      {{"hidden", [&] { return PFValue(popup->isHidden()); }}},
      {
          {"the app shows the popup again", {}, [&] { popup->setHidden(false); }, {"hidden"}},
          {"the app shows it while it shows", {}, [&] { popup->setHidden(false); }, {}},
          {"the work ends", {}, [&] { popup->dismissWithCompletion([&] { log.push_back("again"); }); }, {"hidden"}},
          {"the work ends twice", {}, [&] { popup->dismissWithCompletion([&] { log.push_back("dropped"); }); }, {}},
      },
  });
  EXPECT_EQ(figures.keys, 1u);
  popup->didDismiss();
  // Only the completion of the dismissal that hid the popup was kept; "dropped" came while it was
  // hidden already.
  EXPECT_EQ(log, (std::vector<std::string>{"first", "again"}));

  popup->setHidden(false);
  popup->dismissWithCompletion([&] { log.push_back("never"); });
  popup.reset();  // released before its view went: the completion is dropped
  EXPECT_EQ(log, (std::vector<std::string>{"first", "again"}));
}

}  // namespace
