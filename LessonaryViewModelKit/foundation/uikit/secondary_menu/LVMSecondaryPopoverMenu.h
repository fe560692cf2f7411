#pragma once
// What a screen publishes while a popover is open: one menu, or a stack of
// menus with drill-down, and the screen's own navigation entry it was
// opened from. It never changes: the screen replaces or clears it (clearing
// closes the popover). Main thread.

#include <memory>
#include <variant>
#include <vector>

#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuNavigationViewModel.h"

template <class SourceNavigationItem>
class LVMSecondaryPopoverMenu {
 public:
  struct SecondaryMenu {
    std::shared_ptr<LVMSecondaryMenuViewModel> viewModel;
  };
  struct NavigableSecondaryMenu {
    std::shared_ptr<LVMSecondaryMenuStackNavigationViewModel> viewModel;
  };
  using PopoverItemKind = std::variant<SecondaryMenu, NavigableSecondaryMenu>;

  LVMSecondaryPopoverMenu(PopoverItemKind menu, SourceNavigationItem sourceNavigationItem)
      : menu_(std::move(menu)), sourceNavigationItem_(std::move(sourceNavigationItem)) {}
  virtual ~LVMSecondaryPopoverMenu() = default;

  const PopoverItemKind& menu() const { return menu_; }
  const SourceNavigationItem& sourceNavigationItem() const { return sourceNavigationItem_; }

  // The menus shown, root first: the one menu, or the current stack.
  virtual std::vector<std::shared_ptr<LVMSecondaryMenuViewModel>> secondaryMenuStack() const {
    if (const auto* single = std::get_if<SecondaryMenu>(&menu_)) return {single->viewModel};
    std::vector<std::shared_ptr<LVMSecondaryMenuViewModel>> menus;
    for (const auto& entry : std::get<NavigableSecondaryMenu>(menu_).viewModel->stack()) menus.push_back(entry.viewModel);
    return menus;
  }

 private:
  PopoverItemKind menu_;
  SourceNavigationItem sourceNavigationItem_;
};
