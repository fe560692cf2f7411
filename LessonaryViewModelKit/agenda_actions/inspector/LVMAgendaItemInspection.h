#pragma once
// What the agenda editor uses of the item inspector beside its list, and of
// the inspector details each item row owns. The inspector and its details
// live in this module, below the editor; the editor reaches them only
// through these interfaces and makes them with the makers it is given, so
// it does not depend on how an inspector draws its pages. The details report
// up to their row through LVMInspectorDetailsViewModelDelegate. Main thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/share_files/LVMDocumentPickerContext.h"
#include "MentorixKit/agenda_model/MXKAgendaAction.h"
#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "platform/foundation/PFValue.h"

class LVMAgendaItemInspectorDetails;
class LVMAgendaTimerDurationViewModel;
class LVMLiveAgendaDocument;
class LVMSecondaryMenuViewModel;
class MXKShareAgendaAction;

// The teacher-made student groups of every class, as the editor hands them
// down to its rows and their inspector details
// (groups/LVMAgendaGroupsProvider.h).
class LVMAgendaCustomGroups;
using LVMAgendaCustomGroupsRef = std::shared_ptr<const LVMAgendaCustomGroups>;

// What an item's inspector details report to the row that owns them.
class LVMInspectorDetailsViewModelDelegate {
 public:
  using Details = LVMAgendaItemInspectorDetails;
  using Menu = std::shared_ptr<LVMSecondaryMenuViewModel>;
  virtual ~LVMInspectorDetailsViewModelDelegate() = default;
  virtual void inspectorDismissKeyboard(Details& details) = 0;
  // A number of seconds, or null: no timer.
  virtual void inspectorTimerDurationChanged(Details& details, const PFValue& duration) = 0;
  virtual void inspectorTimerEndingBehaviorChanged(Details& details, std::uint64_t endingBehavior) = 0;
  virtual void inspectorTimerAutoAdvanceChanged(Details& details, bool autoAdvance) = 0;
  virtual void inspectorActionAdded(Details& details, const MXKAgendaActionRef& action) = 0;
  virtual void inspectorActionRemoved(Details& details, const MXKAgendaActionRef& action) = 0;
  virtual void inspectorActionChanged(Details& details, const MXKAgendaActionRef& action) = 0;
  virtual void inspectorDisplayPopover(Details& details, const Menu& menu) = 0;
  virtual void inspectorDismissPopover(Details& details, const Menu& menu) = 0;
  virtual void inspectorClearPopoverStack(Details& details) = 0;
  virtual void inspectorSecondaryMenuStackChanged(Details& details, const std::vector<Menu>& stack) = 0;
  virtual void inspectorReloadParentItem(Details& details) = 0;
  // Files must be picked for a share action.
  virtual void inspectorDisplayDocumentPicker(Details&, const LVMDocumentPickerContext&) {}
};

// The inspector details of one item.
class LVMAgendaItemInspectorDetails {
 public:
  virtual ~LVMAgendaItemInspectorDetails() = default;
  virtual void setDelegate(std::weak_ptr<LVMInspectorDetailsViewModelDelegate> delegate) = 0;
  virtual std::string itemIdentifier() const = 0;
  // The action of each of its action view models, in order (the add-action
  // slot is not one of them).
  virtual std::vector<MXKAgendaActionRef> actionViewModelActions() const = 0;
  // How many files of a share action it shows as missing.
  virtual std::size_t missingAssetCount(const MXKShareAgendaAction& action) const = 0;
  virtual LVMAgendaTimerDurationViewModel& timerDurationViewModel() = 0;
  // The item changed behind the details: rebuild the rows from it.
  virtual void reloadViewModelsFromItem(const MXKAgendaItemRef& item, const LVMAgendaCustomGroupsRef& groups) = 0;
  virtual void updateTitle(const std::string& title) = 0;
  // New groups: hand them to every action and reload the sections.
  virtual void refreshGroupData(const LVMAgendaCustomGroupsRef& groups) = 0;
};

// The inspector pane: the page of the focused item, and the popovers it
// anchors for the editor.
class LVMAgendaItemInspector {
 public:
  using Menu = std::shared_ptr<LVMSecondaryMenuViewModel>;
  virtual ~LVMAgendaItemInspector() = default;
  // The details shown, or none.
  virtual std::shared_ptr<LVMAgendaItemInspectorDetails> detailsViewModel() const = 0;
  // Shows these details (none: no item is focused).
  virtual void reloadWithDetails(const std::shared_ptr<LVMAgendaItemInspectorDetails>& details) = 0;
  // Empties a navigable popover's stack, then takes the popover away.
  virtual void clearNavigablePopoverStack() = 0;
  // Anchored at a detail row of `detailSource`, or at a row of `menuSource`.
  virtual void displayPopoverMenu(const Menu& menu, const std::shared_ptr<LVMAgendaItemInspectorDetails>& detailSource,
                                  const Menu& menuSource) = 0;
  virtual void dismissPopoverMenu(const Menu& menu) = 0;
  // Shows the inspector's own page stack again, animated.
  virtual void showInspectorNavigationStack() = 0;
};

// How the editor makes its inspector and its rows' details.
struct LVMAgendaInspectorMakers {
  std::function<std::shared_ptr<LVMAgendaItemInspector>()> inspector;
  std::function<std::shared_ptr<LVMAgendaItemInspectorDetails>(const MXKAgendaItemRef& sanitizedItem,
                                                               const LVMAgendaCustomGroupsRef& groups,
                                                               const std::shared_ptr<LVMLiveAgendaDocument>& document)>
      details;

  // The module's own inspector and details (LVMInspectorViewModel.h).
  static LVMAgendaInspectorMakers standard();
};
