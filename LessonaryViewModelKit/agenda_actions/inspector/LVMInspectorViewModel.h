#pragma once
// The inspector pane of the agenda editor: the empty page without a focused
// item, the focused item's details, and the full-screen menus opened from
// them as further pages; popover menus beside the pages. The details belong
// to their item row; the inspector only shows them. Main thread.

#include <cstddef>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/inspector/LVMAgendaItemInspection.h"
#include "LessonaryViewModelKit/agenda_actions/inspector/LVMInspectorDetailsViewModel.h"
#include "LessonaryViewModelKit/agenda_actions/inspector/LVMInspectorNavigationViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"

// A page of the inspector: the empty page, an item's details, or a menu
// (a full-screen page, or the anchor of a popover opened from a menu).
struct LVMInspectorItemKind {
  struct Empty {
    bool operator==(const Empty&) const = default;
  };
  struct Detail {
    std::shared_ptr<LVMInspectorDetailsViewModel> viewModel;
    bool operator==(const Detail& other) const { return viewModel->id() == other.viewModel->id(); }
  };
  struct SecondaryMenu {
    std::shared_ptr<LVMSecondaryMenuViewModel> viewModel;
    bool operator==(const SecondaryMenu& other) const { return viewModel == other.viewModel; }
  };
  std::variant<Empty, Detail, SecondaryMenu> value;
  bool operator==(const LVMInspectorItemKind&) const = default;
};

template <>
struct std::hash<LVMInspectorItemKind> {
  std::size_t operator()(const LVMInspectorItemKind& page) const {
    if (const auto* detail = std::get_if<LVMInspectorItemKind::Detail>(&page.value))
      return 1u * 31u + detail->viewModel->id().hash();
    if (const auto* menu = std::get_if<LVMInspectorItemKind::SecondaryMenu>(&page.value))
      return 2u * 31u + std::hash<const void*>()(menu->viewModel.get());
    return 0;
  }
};

class LVMInspectorViewModel : public LVMAgendaItemInspector {
  LVM_NO_OBSERVABLE_KEYS("a view follows the publishers of its navigation and details view models");

 public:
  using InspectorItemKind = LVMInspectorItemKind;
  using Navigation = LVMInspectorNavigationViewModel<InspectorItemKind>;

  // The empty page alone, animated.
  LVMInspectorViewModel();

  // "No Item Selected", the empty page's text.
  static const std::string& emptyCollectionPlaceholder();

  Navigation& navigationViewModel() { return navigationViewModel_; }
  const Navigation& navigationViewModel() const { return navigationViewModel_; }
  const std::shared_ptr<LVMInspectorDetailsViewModel>& inspectorDetailsViewModel() const { return details_; }
  // Sets the page stack anew, not animated.
  void setInspectorDetailsViewModel(std::shared_ptr<LVMInspectorDetailsViewModel> details);
  // The empty page, then the details and their full-screen menus.
  std::vector<InspectorItemKind> inspectorNavStack() const;
  void reloadNavStack(bool animate);
  // Anchored at the menu it names as source, else at the details.
  void displayPopoverMenu(const Menu& menu);

  // LVMAgendaItemInspector.
  std::shared_ptr<LVMAgendaItemInspectorDetails> detailsViewModel() const override { return details_; }
  // The same details again rebuild their sections and keep their pages;
  // other details replace them. Then the open menus are refreshed. The
  // details are this module's (the standard makers pair the two); others
  // stop the process.
  void reloadWithDetails(const std::shared_ptr<LVMAgendaItemInspectorDetails>& details) override;
  void clearNavigablePopoverStack() override { navigationViewModel_.clearNavigablePopoverStack(); }
  void displayPopoverMenu(const Menu& menu, const std::shared_ptr<LVMAgendaItemInspectorDetails>& detailSource,
                          const Menu& menuSource) override;
  void dismissPopoverMenu(const Menu& menu) override { navigationViewModel_.dismiss(menu); }
  void showInspectorNavigationStack() override { reloadNavStack(true); }

 private:
  void refreshVisibleMenus();

  Navigation navigationViewModel_;
  std::shared_ptr<LVMInspectorDetailsViewModel> details_;
};
