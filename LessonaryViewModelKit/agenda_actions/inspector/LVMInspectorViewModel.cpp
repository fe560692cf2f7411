/*
 * Builds the inspector's page stack from the details it holds and routes popovers to the
 * navigation model. The stack is a snapshot: a change to the details' menu pages shows only after
 * reloadNavStack copies them again. A reload passes through reloadWithDetails, which rebuilds the
 * sections, swaps the details if they differ, then refreshes the open menus.
 */
#include "LessonaryViewModelKit/agenda_actions/inspector/LVMInspectorViewModel.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"

LVM_LOCALIZED_TABLE("Localizable", {{"No Item Selected", "No Item Selected"}});

LVMInspectorViewModel::LVMInspectorViewModel() { reloadNavStack(true); }

const std::string& LVMInspectorViewModel::emptyCollectionPlaceholder() {
  static LVMOncePerProcess<std::string> text(
      [] { return LVMLocalizedString("No Item Selected", "The inspector's text when no agenda item is focused."); });
  return text.value();
}

void LVMInspectorViewModel::setInspectorDetailsViewModel(std::shared_ptr<LVMInspectorDetailsViewModel> details) {
  details_ = std::move(details);
  reloadNavStack(false);
}

// Bottom page first: details with two full-screen menus give four pages, the empty page, the
// details, then both menus in stack order.
std::vector<LVMInspectorViewModel::InspectorItemKind> LVMInspectorViewModel::inspectorNavStack() const {
  std::vector<InspectorItemKind> pages{{InspectorItemKind::Empty{}}};
  if (!details_) return pages;
  pages.push_back({InspectorItemKind::Detail{details_}});
  for (const auto& menu : details_->secondaryMenuViewModelStack()) pages.push_back({InspectorItemKind::SecondaryMenu{menu}});
  return pages;
}

void LVMInspectorViewModel::reloadNavStack(bool animate) {
  navigationViewModel_.setStack(Navigation::NavStack{inspectorNavStack(), animate});
}

void LVMInspectorViewModel::reloadWithDetails(const std::shared_ptr<LVMAgendaItemInspectorDetails>& given) {
  auto details = std::dynamic_pointer_cast<LVMInspectorDetailsViewModel>(given);
  // The cast gives null both for no details and for details of another class; only the second
  // trips the assertion, so null goes on to mean that nothing is focused.
  PF_PARAMETER_ASSERT(details != nullptr || given == nullptr);
  if (!details) {
    // With no details held the stack is already the empty page, so nothing is published again.
    if (details_) setInspectorDetailsViewModel(nullptr);
    return;
  }
  // Runs before the swap, so a page put on the stack already has its sections.
  details->reloadSections();
  // Details that match in both item identifier and id skip the setter, which would publish the
  // page stack anew.
  if (!details_ || details_->itemIdentifier() != details->itemIdentifier() || !(*details_ == *details))
    setInspectorDetailsViewModel(details);
  refreshVisibleMenus();
}

void LVMInspectorViewModel::refreshVisibleMenus() {
  if (!details_) return;
  // Open menus live in the popover on the one platform and on the details' page stack on the
  // others.
  const auto menus = lvm_isDeskonKestrix() ? navigationViewModel_.shownPopoverMenus()
                                           : details_->secondaryMenuViewModelStack();
  details_->refreshSecondaryMenuViewModelStack(menus, details_->item());
}

void LVMInspectorViewModel::displayPopoverMenu(const Menu& menu) {
  if (!menu) return;
  const auto& location = menu->popoverSourceViewLocation();
  if (const auto* source = std::get_if<LVMSecondaryMenuViewModel::SecondaryMenuLocation>(&location)) {
    displayPopoverMenu(menu, nullptr, source->menu);
  } else if (details_) {
    displayPopoverMenu(menu, details_, nullptr);
  }
}

void LVMInspectorViewModel::displayPopoverMenu(const Menu& menu,
                                               const std::shared_ptr<LVMAgendaItemInspectorDetails>& detailSource,
                                               const Menu& menuSource) {
  // Details win over a menu as anchor. With neither, the anchor stays empty and display shows
  // nothing.
  std::optional<InspectorItemKind> anchor;
  if (auto details = std::dynamic_pointer_cast<LVMInspectorDetailsViewModel>(detailSource))
    anchor = InspectorItemKind{InspectorItemKind::Detail{details}};
  else if (menuSource)
    anchor = InspectorItemKind{InspectorItemKind::SecondaryMenu{menuSource}};
  navigationViewModel_.display(menu, anchor);
}

LVMAgendaInspectorMakers LVMAgendaInspectorMakers::standard() {
  return {
      .inspector = [] { return std::make_shared<LVMInspectorViewModel>(); },
      .details =
          [](const MXKAgendaItemRef& item, const LVMAgendaCustomGroupsRef& groups,
             const std::shared_ptr<LVMLiveAgendaDocument>& document) -> std::shared_ptr<LVMAgendaItemInspectorDetails> {
        return LVMInspectorDetailsViewModel::make(item, groups, document);
      },
  };
}
