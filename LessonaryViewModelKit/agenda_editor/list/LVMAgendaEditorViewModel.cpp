/*
 * Holds the rows of the agenda list and stands between them and the container. State flows down: a
 * layout state or a change of focus is written to the rows first, and then an event tells the view
 * what to reload. Requests flow up: a row calls one of the item methods, which passes it to the
 * weakly held delegate and does nothing when that is gone. items_ gives the display order and
 * itemViewModelsMap_ finds the current row of an identifier; requests to report a change or reload
 * a row are checked against the map.
 */
#include "LessonaryViewModelKit/agenda_editor/list/LVMAgendaEditorViewModel.h"

#include <algorithm>

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMAppStatePrimitives.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"

namespace {

LVM_LOCALIZED_TABLE("Localizable",
                    {
                        {"Agenda Items", "Agenda Items"},
                        {"Select, Reorder and Delete Agenda Items.", "Select, Reorder and Delete Agenda Items."},
                    });

bool isLandscapeNow() { return LVM::P()->appStatePrimitives()->isLandscape(); }

}  // namespace

// Two items are equal when they stand for the same row, whatever its content. A changed row
// therefore still equals its earlier self, and its redraw has to be requested with ItemsReloaded.
bool LVMAgendaEditorViewModel::Item::operator==(const Item& other) const {
  if (isTitle() != other.isTitle()) return false;
  if (isTitle()) return title()->id() == other.title()->id();
  return agendaItem()->identifier() == other.agendaItem()->identifier();
}

const std::string& LVMAgendaEditorViewModel::collectionAccessibilityLabelNormalMode() {
  static LVMOncePerProcess<std::string> text(
      [] { return LVMLocalizedString("Agenda Items", "The items/sections within an Agenda."); });
  return text.value();
}

const std::string& LVMAgendaEditorViewModel::collectionAccessibilityLabelSelectionMode() {
  static LVMOncePerProcess<std::string> text([] {
    return LVMLocalizedString("Select, Reorder and Delete Agenda Items.",
                              "The items/sections within an Agenda that can be selected for deletion, or reordered.");
  });
  return text.value();
}

// The list has to be owned by a shared_ptr, because the title's delegate and the layout timer are
// taken from weak_from_this; on an object owned otherwise that pointer would be empty.
std::shared_ptr<LVMAgendaEditorViewModel> LVMAgendaEditorViewModel::make(
    std::shared_ptr<LVMLiveAgendaDocument> agendaDocument, Row::DetailsMaker makeDetails) {
  return std::make_shared<LVMAgendaEditorViewModel>(std::move(agendaDocument), std::move(makeDetails));
}

LVMAgendaEditorViewModel::LVMAgendaEditorViewModel(std::shared_ptr<LVMLiveAgendaDocument> agendaDocument,
                                                   Row::DetailsMaker makeDetails)
    : id_(PFUUID::UUID()), agendaDocument_(std::move(agendaDocument)), makeDetails_(std::move(makeDetails)) {
  PF_PARAMETER_ASSERT(agendaDocument_ != nullptr);
  PF_PARAMETER_ASSERT(makeDetails_ != nullptr);
}

// A pending deferred layout finds no list and does nothing.
LVMAgendaEditorViewModel::~LVMAgendaEditorViewModel() = default;

// Created on first use and not in the constructor, where weak_from_this would still be empty and
// the title row would have no delegate.
const LVMAgendaEditorViewModel::TitleRef& LVMAgendaEditorViewModel::titleViewModel() {
  if (!titleViewModel_) {
    titleViewModel_ = std::make_shared<LVMAgendaEditorTitleViewModel>();
    titleViewModel_->setDelegate(weak_from_this());
  }
  return titleViewModel_;
}

std::vector<LVMAgendaEditorViewModel::Item> LVMAgendaEditorViewModel::itemRows() const {
  std::vector<Item> rows;
  rows.reserve(items_.size());
  for (const auto& row : items_) rows.push_back({row});
  return rows;
}

// The title section comes first and is present even when there are no items. The call creates the
// title row if needed, which is why it isn't const.
std::vector<LVMAgendaEditorViewModel::Section> LVMAgendaEditorViewModel::sections() {
  return {{SectionKind::title, {{titleViewModel()}}}, {SectionKind::agendaItems, itemRows()}};
}

void LVMAgendaEditorViewModel::loadCollection() { send(SectionsLoaded{sections()}); }

// MARK: - Layout

void LVMAgendaEditorViewModel::setLayoutState(std::optional<LVMAgendaEditorLayoutState> state) {
  // Read before the assignment, which would otherwise hide whether this is the first state.
  const bool hadState = layoutState_.has_value();
  layoutState_ = std::move(state);
  if (!layoutState_) return;
  // The first state loads whole sections, since the view has no rows yet that could be reloaded.
  // Clearing the state with none makes the next one count as the first again.
  if (!hadState) {
    updateForLayoutState(*layoutState_, true, true);
    return;
  }
  if (!needsTimedLayout_) {
    updateForLayoutState(*layoutState_, false, true);
    return;
  }
  // An animated resize: the rows' actions wait until it has settled.
  needsTimedLayout_ = false;
  // The new width is applied at once so the rows follow the animation, while their actions are
  // held back. The timer then runs the same update again with the actions released.
  updateForLayoutState(*layoutState_, false, false);
  // Another timed resize within the delay restarts the wait, so the earlier one's second pass is
  // dropped.
  if (stateReloadTimer_) stateReloadTimer_->cancel();
  std::weak_ptr<LVMAgendaEditorViewModel> weak = weak_from_this();
  const LVMAgendaEditorLayoutState settled = *layoutState_;
  stateReloadTimer_ = PFRunLoop::main().scheduleTimer(deferredLayoutDelay, [weak, settled] {
    auto self = weak.lock();
    if (!self) return;
    self->stateReloadTimer_ = nullptr;
    self->updateForLayoutState(settled, false, true);
  });
}

// Writes the layout to the title row and the items, then sends one event. The rows have to be
// updated before the event goes out, because the view reads them when it handles it.
void LVMAgendaEditorViewModel::updateForLayoutState(const LVMAgendaEditorLayoutState& state, bool firstLoad,
                                                    bool reloadActions) {
  std::vector<Item> reload;
  // Landscape alone isn't enough: in compact mode the title and duration stay one above the other.
  // The desktop build skips the check and keeps its orientation.
  const bool horizontal = state.isLandscape() && state.compactMode() == LVMAgendaEditorCompactMode::normal;
  if (!lvm_isDeskonKestrix() && titleViewModel()->stackIsHorizontal() != horizontal) {
    titleViewModel_->setStackIsHorizontal(horizontal);
    reload.push_back({titleViewModel_});
  }
  const double width = state.editorWidth();
  for (const auto& row : items_) {
    row->setAgendaEditorWidth(width);
    row->setActionsCollectionNeedsReinitialization(true);
    // Set on each pass, so the second pass of a timed resize lifts the block that the first one
    // placed.
    row->setPreventActionCollectionReload(!reloadActions);
    // Only rows with actions need a reload of their cell; the others have taken the new width
    // through the setter above.
    if (!row->inspectorDetailsViewModel()->actionViewModelActions().empty()) reload.push_back({row});
  }
  // Sections cover every row, so the reload list gathered above isn't used in this case.
  if (firstLoad) {
    send(SectionsLoaded{sections()});
  } else {
    send(ItemsReloaded{std::move(reload)});
  }
}

// MARK: - Focus and selection

std::size_t LVMAgendaEditorViewModel::totalSelected() const {
  return static_cast<std::size_t>(
      std::count_if(items_.begin(), items_.end(), [](const RowRef& row) { return row->isSelectedSelectionMode(); }));
}

// Gives null for a missing identifier as well as for an unknown one.
LVMAgendaEditorViewModel::RowRef LVMAgendaEditorViewModel::itemViewModel(
    const std::optional<std::string>& identifier) const {
  if (!identifier) return nullptr;
  auto it = itemViewModelsMap_.find(*identifier);
  return it == itemViewModelsMap_.end() ? nullptr : it->second;
}

// Matches by identifier, so the result can be another object than the row passed in, if the list
// has since replaced it.
LVMAgendaEditorViewModel::RowRef LVMAgendaEditorViewModel::rowInMap(const Row& row) const {
  return itemViewModel(row.identifier());
}

// Moves the editing focus to one row. With A focused and B tapped, both are collected for reload,
// A is switched off and B on. If B already had the focus it is reloaded but not toggled. The flags
// are settled for all rows before the reload is sent, then the title gives up its focus and the
// delegate is told last.
void LVMAgendaEditorViewModel::itemSelectedEditingMode(const RowRef& row, bool shouldReload) {
  PF_PARAMETER_ASSERT(row != nullptr);
  std::vector<Item> reload;
  for (const auto& candidate : items_) {
    const bool same = candidate->identifier() == row->identifier();
    // The old flag is read here, before the toggle below changes it; otherwise the row losing
    // focus would be missed. Rows absent from the map are left out of the reload.
    if ((candidate->isSelectedEditorMode() || same) && itemViewModelsMap_.count(candidate->identifier()))
      reload.push_back({candidate});
    if (candidate->isSelectedEditorMode() != same) candidate->toggleSelectedEditorMode(same);
  }
  if (shouldReload) send(ItemsReloaded{std::move(reload)});
  send(ResignFocus{{titleViewModel()}});
  if (auto delegate = delegate_.lock()) delegate->editorItemFocused(*this, row);
}

// Carries out a focus request that was stored until its item had a row. Rows for other items leave
// the request waiting.
void LVMAgendaEditorViewModel::focusAfterLoading(const RowRef& row, bool shouldReload) {
  if (!focusActionAfterLoading_) return;
  if (!row->item()->isEqual(*focusActionAfterLoading_->item)) return;
  // This kind is used once: the request is cleared so a later load doesn't take the focus again,
  // and the new item is marked as in progress. Other kinds stay stored and apply again on later
  // calls.
  if (focusActionAfterLoading_->kind == FocusKind::scrollToItemAndSelectTitle) {
    isProcessingNewItem_ = true;
    focusActionAfterLoading_.reset();
  }
  // Switched on beforehand, so itemSelectedEditingMode finds the flag already right and doesn't
  // toggle it a second time.
  if (!row->isSelectedEditorMode()) row->toggleSelectedEditorMode(true);
  itemSelectedEditingMode(row, shouldReload);
}

// In selection mode the tap only reports the new count, and focus doesn't move. In editing mode
// the row takes the focus, for which it has to be owned by a shared_ptr.
void LVMAgendaEditorViewModel::itemSelected(Row& row, LVMAgendaEditorMode mode) {
  if (mode == LVMAgendaEditorMode::selection) {
    if (auto delegate = delegate_.lock())
      delegate->editorSelectedItemCountChanged(*this, totalSelected(), LVMAgendaEditorMode::selection);
    return;
  }
  itemSelectedEditingMode(row.shared_from_this(), true);
}

// An agenda can't be emptied of its last untouched item: one selected out of three is allowed, one
// out of one only when that row differs from the default state. Counts above 1 are accepted
// without a look at the rows.
bool LVMAgendaEditorViewModel::isDeletionEnabled(std::size_t deletionCount) const {
  if (deletionCount > 1) return true;
  if (deletionCount == 0 || items_.empty()) return false;
  if (items_.size() > 1) return true;
  return !items_.front()->hasDefaultState();
}

// Collects the rows in display order and hands them over in a single call, so the delegate can
// treat them as one deletion. The rows stay in items_ here; with nothing selected the delegate
// receives an empty list.
void LVMAgendaEditorViewModel::deleteSelectedItems() {
  auto delegate = delegate_.lock();
  if (!delegate) return;
  std::vector<RowRef> selected;
  for (const auto& row : items_)
    if (row->isSelectedSelectionMode()) selected.push_back(row);
  delegate->editorItemsDeleted(*this, selected);
}

void LVMAgendaEditorViewModel::itemDeleted(Row& row) {
  if (auto delegate = delegate_.lock()) delegate->editorItemsDeleted(*this, {row.shared_from_this()});
}

void LVMAgendaEditorViewModel::unselectAllSelectionModeItems() {
  for (const auto& row : items_) row->setSelectedSelectionMode(false);
}

// The rows arrive already in their new order and are stored before the delegate is called, so it
// sees the finished move. The map needs no change, since a move alters no identifier.
void LVMAgendaEditorViewModel::itemViewModelMoved(std::vector<RowRef> rows, std::size_t fromIndex,
                                                  std::size_t toIndex) {
  items_ = std::move(rows);
  if (auto delegate = delegate_.lock()) delegate->editorItemMoved(*this, fromIndex, toIndex);
}

void LVMAgendaEditorViewModel::newItemCreationCompleted() {
  if (auto delegate = delegate_.lock()) delegate->editorNewItemCreationCompleted(*this);
}

void LVMAgendaEditorViewModel::dismissKeyboardIfNecessary() { endEditing_.send(PFVoid{}); }

// MARK: - Keyboard

std::optional<double> LVMAgendaEditorViewModel::keyboardHeight() const {
  auto it = keyboardHeightByOrientation_.find(isLandscapeNow());
  if (it == keyboardHeightByOrientation_.end()) return std::nullopt;
  return it->second;
}

// Heights are kept separately for landscape and portrait. Passing none forgets only the height of
// the current orientation.
void LVMAgendaEditorViewModel::setKeyboardHeight(std::optional<double> height) {
  if (height) {
    keyboardHeightByOrientation_[isLandscapeNow()] = *height;
  } else {
    keyboardHeightByOrientation_.erase(isLandscapeNow());
  }
}

// Until a keyboard has been measured in the current orientation, a fixed estimate for that
// orientation stands in.
double LVMAgendaEditorViewModel::estimatedKeyboardHeight() const {
  if (auto measured = keyboardHeight()) return *measured;
  return isLandscapeNow() ? estimatedLandscapeKeyboardHeight : estimatedPortraitKeyboardHeight;
}

// MARK: - Row requests

void LVMAgendaEditorViewModel::itemChanged(Row& row) {
  // A row that has left the list can still report a late change; it isn't found in the map and the
  // report is dropped.
  auto known = rowInMap(row);
  if (!known) return;
  if (auto delegate = delegate_.lock()) delegate->editorItemChanged(*this, known);
}

void LVMAgendaEditorViewModel::itemReloaded(Row& row) {
  if (auto known = rowInMap(row)) send(ItemsReloaded{{{known}}});
}

void LVMAgendaEditorViewModel::itemLayoutInvalidated(Row&) { send(LayoutInvalidated{}); }

void LVMAgendaEditorViewModel::itemDisplayDocumentPicker(Row&, const LVMDocumentPickerContext& context) {
  if (auto delegate = delegate_.lock()) delegate->editorDisplayDocumentPicker(*this, context);
}

void LVMAgendaEditorViewModel::itemDisplayInspectorPopover(Row&, const Menu& menu) {
  if (auto delegate = delegate_.lock()) delegate->editorDisplayInspectorPopover(*this, menu);
}

void LVMAgendaEditorViewModel::itemDismissInspectorPopover(Row&, const Menu& menu) {
  if (auto delegate = delegate_.lock()) delegate->editorDismissInspectorPopover(*this, menu);
}

void LVMAgendaEditorViewModel::itemInspectorSecondaryMenuStackChanged(Row&, const std::vector<Menu>& stack) {
  if (auto delegate = delegate_.lock()) delegate->editorInspectorSecondaryMenuStackChanged(*this, stack);
}

void LVMAgendaEditorViewModel::itemClearInspectorPopoverStack(Row&) {
  if (auto delegate = delegate_.lock()) delegate->editorClearInspectorPopoverStack(*this);
}

void LVMAgendaEditorViewModel::itemDismissKeyboard(Row&) { endEditing_.send(PFVoid{}); }

void LVMAgendaEditorViewModel::itemWantsToPushUndoable(Row&, const std::shared_ptr<LVMUndoable>& undoable) {
  if (auto delegate = delegate_.lock()) delegate->editorWantsToPushUndoable(*this, undoable);
}

void LVMAgendaEditorViewModel::itemWantsToPopUndoable(Row&, const std::shared_ptr<LVMUndoable>& undoable) {
  if (auto delegate = delegate_.lock()) delegate->editorWantsToPopUndoable(*this, undoable);
}

void LVMAgendaEditorViewModel::itemRefreshUndoPopoverMenu(Row&) {
  if (auto delegate = delegate_.lock()) delegate->editorRefreshUndoPopoverMenu(*this);
}

// Without a delegate there is no editing session to hand back: the result is none and the revoke
// handler is discarded without being called.
std::optional<pub::AnyCancellable> LVMAgendaEditorViewModel::itemDidBeginEditing(Row& row,
                                                                                 std::function<void()> revokeHandler) {
  auto delegate = delegate_.lock();
  if (!delegate) return std::nullopt;
  return delegate->editorDidBeginEditingItem(*this, row.shared_from_this(), std::move(revokeHandler));
}

void LVMAgendaEditorViewModel::editorTitleTitleChanged(LVMAgendaEditorTitleViewModel&, const std::string& title) {
  if (auto delegate = delegate_.lock()) delegate->editorTitleChanged(*this, title);
}
