// The inspector's own rules, below the editor: the clamped value, the switch
// row, the popover state machine of the navigation model, the details'
// menu routing and title, the ending-behaviour menu, and which pages the
// inspector keeps when the same or other details come. On the desktop build
// of the stand-in app.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/inspector/LVMInspectorViewModel.h"
#include "LessonaryViewModelKit/agenda_actions/support/LVMClamped.h"
#include "LessonaryViewModelKit/foundation/tests/LVMPublishedValuesCheck.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSectionViewModel.h"
#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "app/testing/LSAAppTest.h"

namespace {

using Menu = std::shared_ptr<LVMSecondaryMenuViewModel>;
using MenuType = LVMSecondaryMenuViewModel::SecondaryMenuType;
using Page = LVMInspectorItemKind;
using Details = LVMInspectorDetailsViewModel;

Menu menuOf(MenuType type) {
  LVMSecondaryMenuViewModel::Options options;
  options.type = type;
  return LVMSecondaryMenuViewModel::make(std::move(options));
}

class RecordingDetailsDelegate : public LVMInspectorDetailsViewModelDelegate {
 public:
  void inspectorDismissKeyboard(Details&) override { log.push_back("keyboard"); }
  void inspectorTimerDurationChanged(Details&, const PFValue& duration) override {
    log.push_back(duration.realValue() ? "duration " + std::to_string(static_cast<int>(*duration.realValue()))
                                       : "duration none");
  }
  void inspectorTimerEndingBehaviorChanged(Details&, std::uint64_t behavior) override {
    log.push_back("ending " + std::to_string(behavior));
  }
  void inspectorTimerAutoAdvanceChanged(Details&, bool on) override { log.push_back(on ? "advance on" : "advance off"); }
  void inspectorActionAdded(Details&, const MXKAgendaActionRef&) override {}
  void inspectorActionRemoved(Details&, const MXKAgendaActionRef&) override {}
  void inspectorActionChanged(Details&, const MXKAgendaActionRef&) override {}
  void inspectorDisplayPopover(Details&, const Menu& menu) override {
    log.push_back("popover");
    popovers.push_back(menu);
  }
  void inspectorDismissPopover(Details&, const Menu&) override { log.push_back("dismiss"); }
  void inspectorClearPopoverStack(Details&) override { log.push_back("clear"); }
  void inspectorSecondaryMenuStackChanged(Details&, const std::vector<Menu>& stack) override {
    log.push_back("pages " + std::to_string(stack.size()));
  }
  void inspectorReloadParentItem(Details&) override {}
  std::vector<std::string> log;
  std::vector<Menu> popovers;
};

class LVMAgendaInspectorTest : public LSAAppTest {
 protected:
  std::shared_ptr<Details> makeDetails(PFValue duration = PFValue(90), const std::string& title = "Warm-up") {
    auto item = std::make_shared<MXKAgendaItem>(duration, title);
    auto details = Details::make(item, nullptr, nullptr);
    details->setDelegate(delegate);
    return details;
  }
  std::shared_ptr<RecordingDetailsDelegate> delegate = std::make_shared<RecordingDetailsDelegate>();
};

TEST(LVMClampedTest, ValuesAreKeptInsideTheRange) {
  struct Case {
    int given;
    int kept;
  };
  for (const Case& c : {Case{5, 5}, Case{-3, 0}, Case{12, 10}, Case{0, 0}, Case{10, 10}}) {
    LVMClamped<int> value(c.given, 0, 10);
    EXPECT_EQ(value.wrappedValue(), c.kept) << c.given;
    LVMClamped<int> written(5, 0, 10);
    written.setWrappedValue(c.given);
    EXPECT_EQ(written.wrappedValue(), c.kept) << c.given;
  }
  LVMClamped<double> value(8.5, 0.0, 10.0);
  value.modifyWrappedValue([](double& v) { v += 4; });
  EXPECT_EQ(value.wrappedValue(), 10.0);
  EXPECT_DEATH(LVMClamped<int>(1, 3, 3), "");
  EXPECT_DEATH(LVMClamped<int>(1, 4, 3), "");
}

TEST(LVMToggleDetailTest, OnlyToggleReportsAndARowWithoutDelegateStillFlips) {
  struct Recorder : LVMToggleDetailViewModelDelegate {
    void toggleDetailViewModelChanged(const std::shared_ptr<LVMToggleDetailViewModel>& row) override {
      states.push_back(row->isOn());
    }
    std::vector<bool> states;
  };
  auto recorder = std::make_shared<Recorder>();
  auto row = std::make_shared<LVMToggleDetailViewModel>("Auto Advance", false);
  row->setDelegate(recorder);
  row->toggle();
  row->toggle();
  row->setOn(true);
  EXPECT_EQ(recorder->states, (std::vector<bool>{true, false}));
  recorder.reset();
  row->toggle();
  EXPECT_FALSE(row->isOn());
  EXPECT_DOUBLE_EQ(lvm_toRadians(180), std::numbers::pi);
  EXPECT_DOUBLE_EQ(lvm_toRadians(90), std::numbers::pi / 2);
  EXPECT_EQ(lvm_toRadians(0), 0.0);
}

TEST_F(LVMAgendaInspectorTest, PopoversReplaceStackAndCloseByTheirKind) {
  LVMInspectorViewModel inspector;
  auto& navigation = inspector.navigationViewModel();
  EXPECT_TRUE(navigation.stack().shouldAnimate);
  ASSERT_EQ(navigation.stack().stack.size(), 1u);
  auto anchor = menuOf(MenuType::fullScreen);
  auto at = [&](const Menu& menu) { inspector.displayPopoverMenu(menu, nullptr, anchor); };

  // Nothing to anchor at, or a full-screen menu: nothing shows.
  inspector.displayPopoverMenu(menuOf(MenuType::popover), nullptr, nullptr);
  at(menuOf(MenuType::fullScreen));
  EXPECT_EQ(navigation.popoverMenu(), nullptr);

  // Three navigable menus stack in one popover; dismissing pops the top one,
  // and the last one closes the popover with an empty stack.
  std::vector<Menu> navigable{menuOf(MenuType::navigablePopover), menuOf(MenuType::navigablePopover),
                              menuOf(MenuType::navigablePopover)};
  for (const auto& menu : navigable) at(menu);
  auto shown = navigation.popoverMenu();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->secondaryMenuStack(), navigable);
  EXPECT_EQ(shown->sourceNavigationItem(), Page{Page::SecondaryMenu{anchor}});
  inspector.dismissPopoverMenu(navigable[0]);
  EXPECT_EQ(navigation.popoverMenu()->secondaryMenuStack(), (std::vector<Menu>{navigable[0], navigable[1]}));
  inspector.dismissPopoverMenu(navigable[0]);
  inspector.dismissPopoverMenu(navigable[0]);
  EXPECT_EQ(navigation.popoverMenu(), nullptr);
  EXPECT_TRUE(shown->secondaryMenuStack().empty());

  // A popover replaces a navigable one; a navigable menu over a plain one
  // is refused and changes nothing.
  for (const auto& menu : navigable) at(menu);
  auto plain = menuOf(MenuType::popover);
  at(plain);
  EXPECT_EQ(navigation.popoverMenu()->secondaryMenuStack(), (std::vector<Menu>{plain}));
  auto before = navigation.popoverMenu();
  at(menuOf(MenuType::navigablePopover));
  EXPECT_EQ(navigation.popoverMenu(), before);
  inspector.dismissPopoverMenu(menuOf(MenuType::fullScreen));
  EXPECT_EQ(navigation.popoverMenu(), before);
  inspector.dismissPopoverMenu(menuOf(MenuType::popover));
  EXPECT_EQ(navigation.popoverMenu(), nullptr);
  inspector.clearNavigablePopoverStack();
  EXPECT_EQ(navigation.popoverMenu(), nullptr);
}

// The inspector's popover and its stack of menus: opening a menu from a
// row, even the one already on top, and each step back publish the stack
// once and keep the popover open; closing the last menu empties the stack
// and closes the popover, once each; a plain menu then replaces the
// popover and leaves the old stack as it was.
TEST_F(LVMAgendaInspectorTest, TheDrillDownPopoverPublishesItsStackOncePerStep) {
  LVMInspectorViewModel inspector;
  auto& navigation = inspector.navigationViewModel();
  auto anchor = menuOf(MenuType::fullScreen);
  auto at = [&](const Menu& menu) { inspector.displayPopoverMenu(menu, nullptr, anchor); };
  std::vector<Menu> navigable{menuOf(MenuType::navigablePopover), menuOf(MenuType::navigablePopover)};
  at(navigable[0]);
  ASSERT_NE(navigation.popoverMenu(), nullptr);
  using Navigable = LVMSecondaryPopoverMenu<Page>::NavigableSecondaryMenu;
  const auto drillDown = std::get<Navigable>(navigation.popoverMenu()->menu()).viewModel;
  ASSERT_EQ(drillDown->rootSecondaryMenu(), navigable[0]);
  const auto menus = [](const LVMSecondaryMenuStackNavigationViewModel::Stack& stack) {
    PFValue::Array out;
    for (const auto& entry : stack) out.push_back(lvm_observableValue(entry.viewModel));
    return PFValue(std::move(out));
  };
  const auto popover = [](const std::shared_ptr<LVMSecondaryPopoverMenu<Page>>& menu) {
    PFValue::Array out;
    if (menu)
      for (const auto& each : menu->secondaryMenuStack()) out.push_back(lvm_observableValue(each));
    return menu ? PFValue(std::move(out)) : PFValue();
  };
  auto plain = menuOf(MenuType::popover);
  const auto figures = lvmCheckPublishedValues({
      "LVMSecondaryMenuNavigationViewModel and the inspector's popover",
      {
          lvmPublished("popoverMenu", [&] { return navigation.popoverMenuPublisher(); },
                       [&] { return navigation.popoverMenu(); }, popover),
          lvmPublished("stack", [=] { return drillDown->stackPublisher(); }, [=] { return drillDown->stack(); }, menus),
      },
      {
          {"the teacher drills down", [&] { at(navigable[1]); }, {"stack"}},
          {"into the same menu again", [&] { at(navigable[1]); }, {"stack"}},
          {"the teacher goes back one level", [&] { inspector.dismissPopoverMenu(navigable[1]); }, {"stack"}},
          {"and another", [&] { inspector.dismissPopoverMenu(navigable[1]); }, {"stack"}},
          {"the teacher closes the last level", [&] { inspector.dismissPopoverMenu(navigable[0]); },
           {"stack", "popoverMenu"}},
          {"a plain popover menu shows", [&] { at(plain); }, {"popoverMenu"}},
      },
  });
  EXPECT_EQ(drillDown->rootSecondaryMenu(), nullptr) << "an empty stack has no root";
  EXPECT_EQ(navigation.popoverMenu()->secondaryMenuStack(), std::vector<Menu>{plain});
  RecordProperty("publishedValues", static_cast<int>(figures));
}

TEST_F(LVMAgendaInspectorTest, TheSameDetailsKeepTheirPagesAndOtherDetailsDropThem) {
  LVMInspectorViewModel inspector;
  auto first = makeDetails();
  auto page = menuOf(MenuType::fullScreen);
  inspector.reloadWithDetails(first);
  first->pushSecondaryMenu(page);
  first->pushSecondaryMenu(page);
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"pages 1", "pages 2"}));
  inspector.reloadNavStack(true);
  ASSERT_EQ(inspector.navigationViewModel().stack().stack.size(), 4u);
  // The same details again: the pages stay, the stack is not set anew.
  inspector.reloadWithDetails(first);
  EXPECT_TRUE(inspector.navigationViewModel().stack().shouldAnimate);
  EXPECT_EQ(inspector.navigationViewModel().stack().stack.size(), 4u);
  // One pop removes the upper page only; a menu that is no page is ignored.
  first->popSecondaryMenu(page);
  first->popSecondaryMenu(menuOf(MenuType::fullScreen));
  EXPECT_EQ(first->secondaryMenuViewModelStack(), (std::vector<Menu>{page}));
  // Other details: their own pages, not animated; none: the empty page.
  auto second = makeDetails();
  inspector.reloadWithDetails(second);
  EXPECT_FALSE(inspector.navigationViewModel().stack().shouldAnimate);
  EXPECT_EQ(inspector.navigationViewModel().stack().stack,
            (std::vector<Page>{Page{Page::Empty{}}, Page{Page::Detail{second}}}));
  inspector.reloadWithDetails(nullptr);
  EXPECT_EQ(inspector.navigationViewModel().stack().stack, (std::vector<Page>{Page{Page::Empty{}}}));
  // A menu anchored at the details is not shown without details.
  inspector.displayPopoverMenu(menuOf(MenuType::popover));
  EXPECT_EQ(inspector.navigationViewModel().popoverMenu(), nullptr);
}

TEST_F(LVMAgendaInspectorTest, TheDetailsReportTheTimerAndTheEndingBehaviour) {
  auto details = makeDetails();
  // Titles: white space alone is "Untitled", anything else stays as typed.
  details->updateTitle(" \n\t");
  EXPECT_EQ(details->title(), "Untitled");
  details->updateTitle("  Read  ");
  EXPECT_EQ(details->title(), "  Read  ");

  // Choosing the behaviour already set still rebuilds and reports it.
  const auto sectionsBefore = details->sectionViewModels().at(0);
  const auto& rows = sectionsBefore->itemViewModels();
  // The desktop build ends the item's last section with "Add Action".
  auto whenEnds = std::dynamic_pointer_cast<LVMTimerEndingBehaviorViewModel>(rows.at(rows.size() - 3));
  ASSERT_NE(whenEnds, nullptr);
  EXPECT_EQ(whenEnds->secondaryText(), "Do Nothing");
  whenEnds->select();
  ASSERT_EQ(delegate->popovers.size(), 1u);
  auto menu = delegate->popovers[0];
  EXPECT_EQ(menu->type(), MenuType::popover);
  auto silent = menu->sectionViewModels().at(0)->itemViewModels().back();
  silent->select();
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"popover", "ending 0", "dismiss"}));
  EXPECT_NE(details->sectionViewModels().at(0), sectionsBefore);

  // The switch: keyboard away, then the new state.
  delegate->log.clear();
  details->timerAutoAdvanceViewModel()->toggle();
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"keyboard", "advance on"}));
  // Without a delegate the change stands and nothing fails.
  details->setDelegate({});
  details->timerAutoAdvanceViewModel()->toggle();
  EXPECT_FALSE(details->timerAutoAdvanceViewModel()->isOn());

  // A behaviour other than 0 and 1 reads "Alert" but selects no row.
  LVMTimerEndingBehaviorViewModel row(7);
  EXPECT_EQ(row.secondaryText(), "Alert");
  auto odd = LVMSecondaryMenuViewModel::make<LVMTimerEndingBehaviorSecondaryMenuViewModel>(7);
  for (const auto& entry : odd->sectionViewModels().at(0)->itemViewModels()) EXPECT_FALSE(entry->isSelected());
}

TEST_F(LVMAgendaInspectorTest, AddingATimerStartsAtOneMinuteAndRemovingItReportsNone) {
  auto details = makeDetails(PFValue());
  EXPECT_FALSE(details->timerIsActive());
  const auto& rows = details->sectionViewModels().at(0)->itemViewModels();
  // The header, "Add Timer", and "Add Action" of an item without actions.
  ASSERT_EQ(rows.size(), 3u);
  auto add = std::dynamic_pointer_cast<LVMStatusDetailViewModel>(rows[1]);
  ASSERT_NE(add, nullptr);
  add->select();
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"duration 60"}));
  // The desktop build: no "Timer" row; the picker, "When Ends", "Auto Advance".
  EXPECT_EQ(details->sectionViewModels().at(0)->itemViewModels().size(), 5u);
  auto header = std::dynamic_pointer_cast<LVMDetailSectionHeaderViewModel>(
      details->sectionViewModels().at(0)->itemViewModels()[0]);
  header->rightButtonTapped();
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"duration 60", "duration none"}));
  EXPECT_EQ(details->sectionViewModels().at(0)->itemViewModels()[1], add);
}

}  // namespace
