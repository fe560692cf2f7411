#pragma once
// The inspector's page stack (with whether the view animates its change)
// and the one popover menu shown beside it, anchored at a page. Popover
// menus replace whatever popover is shown; navigable-popover menus stack in
// one popover with drill-down; full-screen menus are pages, which the owner
// puts on the stack itself. Main thread.

#include <memory>
#include <optional>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryPopoverMenu.h"
#include "platform/publish/Published.h"

// A page type: compared and hashed as a value, as a menu stack's entries are.
template <class T>
concept LVMInspectorNavigationItemIdentifier = LVMSecondaryMenuNavigationItemIdentifier<T>;

template <LVMInspectorNavigationItemIdentifier Page>
class LVMInspectorNavigationViewModel {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  using Menu = std::shared_ptr<LVMSecondaryMenuViewModel>;
  using PopoverMenu = std::shared_ptr<LVMSecondaryPopoverMenu<Page>>;
  using MenuType = LVMSecondaryMenuViewModel::SecondaryMenuType;

  struct NavStack {
    std::vector<Page> stack;
    bool shouldAnimate = false;
  };

  const NavStack& stack() const { return stack_.value(); }
  void setStack(NavStack stack) { stack_.set(std::move(stack)); }
  pub::AnyPublisher<NavStack> stackPublisher() const { return stack_.publisher(); }
  const PopoverMenu& popoverMenu() const { return popoverMenu_.value(); }
  void setPopoverMenu(PopoverMenu menu) { popoverMenu_.set(std::move(menu)); }
  pub::AnyPublisher<PopoverMenu> popoverMenuPublisher() const { return popoverMenu_.publisher(); }

  // `anchor` is the page the popover hangs on; none shows nothing.
  void display(const Menu& menu, const std::optional<Page>& anchor) {
    if (!menu || !anchor) return;
    using Single = typename LVMSecondaryPopoverMenu<Page>::SecondaryMenu;
    using Navigable = typename LVMSecondaryPopoverMenu<Page>::NavigableSecondaryMenu;
    switch (menu->type()) {
      case MenuType::popover:
        setPopoverMenu(std::make_shared<LVMSecondaryPopoverMenu<Page>>(Single{menu}, *anchor));
        return;
      case MenuType::navigablePopover:
        if (auto navigable = shownNavigation()) {
          navigable->append(LVMSecondaryMenuViewModel::SecondaryMenuItemKind{menu});
        } else if (popoverMenu()) {
          lvm_lessonaryGeneral().error("Unexpected Inspector Navigable popover type");
        } else {
          auto navigation = std::make_shared<LVMSecondaryMenuStackNavigationViewModel>(
              LVMSecondaryMenuViewModel::SecondaryMenuItemKind{menu});
          setPopoverMenu(std::make_shared<LVMSecondaryPopoverMenu<Page>>(Navigable{navigation}, *anchor));
        }
        return;
      case MenuType::fullScreen:
        return;
    }
  }

  // A popover closes; a navigable popover goes one level up, closing from
  // its last level, whichever of its menus is passed.
  void dismiss(const Menu& menu) {
    if (!menu) return;
    if (menu->type() == MenuType::popover) {
      setPopoverMenu(nullptr);
    } else if (menu->type() == MenuType::navigablePopover) {
      auto navigable = shownNavigation();
      if (!navigable) return;
      if (navigable->stack().size() < 2)
        clearNavigablePopoverStack();
      else
        navigable->removeLast();
    }
  }

  void clearNavigablePopoverStack() {
    if (auto navigable = shownNavigation()) navigable->setStack({});
    setPopoverMenu(nullptr);
  }

  // The menus of the shown popover, bottom first; none without a popover.
  std::vector<Menu> shownPopoverMenus() const {
    return popoverMenu() ? popoverMenu()->secondaryMenuStack() : std::vector<Menu>();
  }

 private:
  std::shared_ptr<LVMSecondaryMenuStackNavigationViewModel> shownNavigation() const {
    if (!popoverMenu()) return nullptr;
    using Navigable = typename LVMSecondaryPopoverMenu<Page>::NavigableSecondaryMenu;
    const auto* navigable = std::get_if<Navigable>(&popoverMenu()->menu());
    return navigable ? navigable->viewModel : nullptr;
  }

  pub::Published<NavStack> stack_{NavStack{}};
  pub::Published<PopoverMenu> popoverMenu_{nullptr};
};
