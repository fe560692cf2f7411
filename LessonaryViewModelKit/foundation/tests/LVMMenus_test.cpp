/*
 * Checks three kinds of menu model: menus whose content comes from builder closures, context menus
 * made of fixed element objects, and elements of the system menu bar. Builder menus run their
 * closures again on each read, so they follow the state those closures capture. A context menu
 * element reports a choice to its menu, which tells the delegate before the element's own handler
 * runs; the tests write both into one log to see that order. A system menu element asks its
 * delegate for title and checkmark on reading and falls back to its own values without one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/uikit/menus/LVMConcreteContextMenuElementViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMConcreteContextMenuViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMConcreteSystemMenuElementViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMMenuViewModel.h"

namespace {

using Element = LVMMenuViewModel::Element;
using Appearance = Element::Appearance;
using ContextElement = LVMConcreteContextMenuElementViewModel;
using ContextMenu = LVMConcreteContextMenuViewModel;

// Makes an element whose identifier follows from its title, so entry("A") gives "id.A" and two
// calls with one title give equal elements. The handler copies the log pointer, so the log must
// outlive the element; with a null log the handler does nothing.
std::shared_ptr<ContextElement> entry(std::string title, std::vector<std::string>* log = nullptr, bool enabled = true,
                                      bool destructive = false) {
  return std::make_shared<ContextElement>(title, nullptr, "id." + title, enabled, destructive, [log, title] {
    if (log) log->push_back("handler " + title);
  });
}

// Appends to the same log as the handlers, so the order of entries is the order of calls. Holding
// the menu strongly makes no cycle, since the menu does not keep its delegate alive.
struct RecordingContextMenuDelegate : LVMConcreteContextMenuViewModelDelegate {
  std::vector<std::string>* log;
  std::shared_ptr<ContextMenu> lastMenu;
  explicit RecordingContextMenuDelegate(std::vector<std::string>* log) : log(log) {}
  void moreContextMenuDidSelectElement(const std::shared_ptr<ContextMenu>& menu,
                                       const std::shared_ptr<LVMContextMenuElementViewModel>& element) override {
    lastMenu = menu;
    log->push_back("menu " + element->title());
  }
};

TEST(LVMMenuViewModelTest, BuildersRunOnEveryReadAndAppearanceIsAnOptionSet) {
  int builds = 0;
  std::string state = "first";
  // The closures capture the locals by reference, so builds and state must be declared before the
  // menu and outlive it.
  LVMMenuViewModel menu([&] {
    ++builds;
    return LVMMenuViewModel::SectionBuilder::build(
        LVMMenuViewModel::Section([&] {
          // The builder accepts plain elements, conditional ones and optionals, and leaves out
          // what is empty. With state "first" only "e.first" remains; with "second" the list is
          // "e.second" and "extra".
          return LVMMenuViewModel::ElementBuilder::build(
              Element("e." + state, state, std::nullopt, {}, nullptr),
              LVMMenuViewModel::ElementBuilder::when(state == "second",
                                                     [] { return Element("extra", "Extra", "plus", {}, nullptr); }),
              std::optional<Element>());
        }),
        LVMMenuViewModel::Sections{});
  });
  ASSERT_EQ(menu.sections().size(), 1u);
  state = "second";
  // The second call to sections() after the one in the size check above, hence two builds. Reading
  // elements() afterwards runs the inner closure and does not raise that count.
  auto sections = menu.sections();
  EXPECT_EQ(builds, 2);
  auto elements = sections[0].elements();
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].title(), "second");
  EXPECT_EQ(elements[1].iconName(), "plus");

  auto empty = LVMMenuViewModel::withElementBuilder([] { return LVMMenuViewModel::Elements{}; });
  // The shortcut wraps its elements in one section and keeps that section even when it has no
  // elements.
  ASSERT_EQ(empty.sections().size(), 1u);
  EXPECT_TRUE(empty.sections()[0].elements().empty());

  Appearance appearance{Appearance::destructive(), Appearance::selected()};
  // The options are bits: destructive and selected together make 5, and adding disabled makes 7,
  // so disabled is the bit worth 2. Once destructive is removed, the symmetric difference with
  // disabled leaves selected alone.
  EXPECT_EQ(appearance.rawValue, 5u);
  appearance.insert(Appearance::disabled());
  EXPECT_EQ(appearance.rawValue, 7u);
  EXPECT_EQ(Appearance{}.rawValue, 0u);
  EXPECT_TRUE(Appearance::selected().isSubsetOf(appearance));
  appearance.remove(Appearance::destructive());
  EXPECT_FALSE(appearance.contains(Appearance::destructive()));
  EXPECT_EQ(appearance.symmetricDifference(Appearance::disabled()), Appearance::selected());

  int chosen = 0;
  Element element("x", "X", std::nullopt, Appearance::disabled(), [&] { ++chosen; });
  // The element starts out disabled; the empty set takes that off before select(), so the handler
  // is expected to run once.
  element.setAppearance({});
  element.select();
  EXPECT_EQ(chosen, 1);
}

TEST(LVMContextMenuTest, MenuDropsEmptySectionsAndReportsEachChoiceBeforeTheHandler) {
  std::vector<std::string> log;
  auto a = entry("A", &log), b = entry("B", &log), c = entry("C", &log);
  // Three sections go in and the empty middle one is dropped, so c moves from section 2 to section
  // 1. Code that addresses sections by index must count after this step.
  auto menu = ContextMenu::menuWithElementViewModels({{a, b}, {}, {c}});
  ASSERT_EQ(menu->elements().size(), 2u);
  EXPECT_EQ(menu->elements()[1].front(), c);
  auto delegate = std::make_shared<RecordingContextMenuDelegate>(&log);
  menu->setDelegate(delegate);
  b->select();
  c->select();
  EXPECT_EQ(log, (std::vector<std::string>{"menu B", "handler B", "menu C", "handler C"}));
  EXPECT_EQ(delegate->lastMenu, menu);

  // Element a stays in the menu across the update, so its choice below still passes through the
  // menu, which by then has no delegate to tell.
  menu->updateWithElementViewModels({{a}, {}});
  EXPECT_EQ(menu->elements().size(), 2u);  // an update keeps empty sections
  // The menu refers to its delegate weakly, so releasing this pointer is enough to detach it;
  // whoever sets a delegate has to keep it alive.
  delegate.reset();
  log.clear();
  a->select();  // without a delegate only the handler runs
  EXPECT_EQ(log, std::vector<std::string>{"handler A"});
}

TEST(LVMContextMenuTest, EqualityOfElementsAndMenus) {
  auto plain = entry("Rename"), destructive = entry("Rename", nullptr, true, true), disabled = entry("Rename", nullptr, false);
  auto otherHandler = std::make_shared<ContextElement>("Rename", nullptr, "id.Rename", true, false, nullptr);
  // The enabled flag counts in equality, while the destructive flag and the handler do not. A list
  // that differs only in those two therefore looks unchanged to code that compares elements.
  EXPECT_TRUE(plain->isEqual(*destructive));
  EXPECT_TRUE(plain->isEqual(*otherHandler));
  EXPECT_FALSE(plain->isEqual(*disabled));
  // These two are unequal and still share a hash, which is allowed; what must hold is that equal
  // elements have equal hashes.
  EXPECT_EQ(plain->hash(), disabled->hash());
  EXPECT_FALSE(plain->isEqual(*entry("Delete")));
  EXPECT_EQ(plain->description(),
            "<LVMConcreteContextMenuElementViewModel: title=Rename, icon=(null), identifier=id.Rename>");

  auto first = ContextMenu::menuWithElementViewModels({{entry("A"), entry("B")}, {entry("C")}});
  auto second = ContextMenu::menuWithElementViewModels({{entry("A"), entry("B")}, {entry("C")}});
  auto shorter = ContextMenu::menuWithElementViewModels({{entry("A")}, {entry("C")}});
  // The menus share no element objects, so they are compared by content, section by section. An
  // object of another class and a null view model both count as unequal, without failing.
  EXPECT_TRUE(first->isEqual(*second));
  EXPECT_FALSE(first->isEqual(*shorter));
  EXPECT_FALSE(first->isEqual(*plain));
  EXPECT_FALSE(first->isEqualToViewModel(nullptr));
}

// Plain fields stand behind the answers, so a test can change them between two reads. An absent
// custom title means that the element keeps its own.
struct MenuBarDelegate : LVMConcreteSystemMenuElementViewModelDelegate {
  std::optional<std::string> customTitle;
  bool checkmarked = false;
  std::optional<std::string> systemMenuElementViewModelWantsCustomTitle(
      const LVMConcreteSystemMenuElementViewModel&) override {
    return customTitle;
  }
  bool systemMenuElementViewModelWantsIsCheckmarked(const LVMConcreteSystemMenuElementViewModel&) override {
    return checkmarked;
  }
};

TEST(LVMSystemMenuElementTest, TitleAndCheckmarkAreAskedOfTheDelegateOnEveryRead) {
  auto delegate = std::make_shared<MenuBarDelegate>();
  LVMConcreteSystemMenuElementViewModel element(
      1, "New Window", std::nullopt, LVMConcreteSystemMenuElementViewModel::commandKeyMask, "openNewWindow", false,
      delegate);
  // The identifier is a fixed prefix followed by the action's name. No key was given, which reads
  // back as an empty string and not as an absent value.
  EXPECT_EQ(element.identifier(), "MXKSystemMenuElement-openNewWindow");
  EXPECT_EQ(element.inputKeys(), "");
  EXPECT_EQ(element.modifierFlags(), 1u << 20);
  EXPECT_EQ(element.title(), "New Window");
  delegate->customTitle = "New Class Window";
  delegate->checkmarked = true;
  EXPECT_EQ(element.title(), "New Class Window");
  EXPECT_TRUE(element.isCheckmarked());
  // The element holds the delegate weakly, so after this it returns to its own title and to no
  // checkmark.
  delegate.reset();
  EXPECT_EQ(element.title(), "New Window");
  EXPECT_FALSE(element.isCheckmarked());
}

}  // namespace
