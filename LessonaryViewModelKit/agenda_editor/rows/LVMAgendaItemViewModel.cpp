/*
 * Keeps one agenda item's editable state as two copies, the full item and a sanitized one without
 * the VSM-exclusive actions when isVSM() is false. Edits come from the row's setters or from the
 * details' inspector callbacks, update the copies, and, where the method reports them, go to the
 * weakly held delegate as a reload, a change or both. The details work from the sanitized copy,
 * and the labels, icons and visibility answers are derived from the details and the row's flags.
 * Use make(): the details that most edits rely on are attached only after construction.
 */
#include "LessonaryViewModelKit/agenda_editor/rows/LVMAgendaItemViewModel.h"

#include "LessonaryViewModelKit/agenda_actions/timer/LVMAgendaTimerDurationViewModel.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "MentorixKit/client/MXKConcreteAllCoursesController.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKApplicationPrimitives.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFStringServices.h"

namespace {

LVM_LOCALIZED_TABLE("Localizable",
                    {
                        {"Untitled", "Untitled"},
                        {"Agenda Notes", "Agenda Notes"},
                        {"Notes", "Notes"},
                        {"Agenda Item Title. Item is focused.", "Agenda Item Title. Item is focused."},
                        {"Agenda Item Title. Item is not focused. Use custom actions menu to focus agenda item.",
                         "Agenda Item Title. Item is not focused. Use custom actions menu to focus agenda item."},
                        {"Focus Item", "Focus Item"},
                        {"Agenda Item Duration: %@", "Agenda Item Duration: %@"},
                        {"Collapse Item", "Collapse Item"},
                        {"Expand Item", "Expand Item"},
                    });

bool isRightToLeft() {
  static LVMOncePerProcess<bool> rightToLeft([] { return MXK::P()->UI()->application()->isRightToLeft(); });
  return rightToLeft.value();
}

// Notes may be null; reading null as empty text lets the blank checks below treat both alike.
std::string plainText(const MXKAttributedStringRef& text) { return text ? text->string() : std::string(); }

}  // namespace

// MARK: - Item handler

LVMAgendaItemViewModel::ItemHandler::ItemHandler(const MXKAgendaItem& item, std::optional<bool> vsmOverride)
    : vsmOverride_(vsmOverride), item_(item.mutableCopy()), sanitizedItem_(sanitize(item)) {}

// An override wins; without one the courses controller is asked at each call and the answer is not
// stored. The constructor already gets here through sanitize(), so vsmOverride_ has to be declared
// before sanitizedItem_.
bool LVMAgendaItemViewModel::ItemHandler::isVSM() const {
  if (vsmOverride_) return *vsmOverride_;
  return LVM::WB()->coursesController()->isVSM();
}

MXKMutableAgendaItemRef LVMAgendaItemViewModel::ItemHandler::sanitize(const MXKAgendaItem& item) const {
  auto copy = item.mutableCopy();
  if (isVSM()) return copy;
  // The identifiers are gathered first and removed in one call afterwards, so the action list does
  // not change while the loop walks it.
  std::vector<std::string> exclusive;
  for (const auto& action : copy->actions())
    if (action->isExclusiveToVSM()) exclusive.push_back(action->identifier());
  if (!exclusive.empty()) copy->removeActionsWithIdentifiers(exclusive);
  return copy;
}

// Adds the action to both copies, which may hold different lists. Say the full item is [A, X, Y]
// with X and Y exclusive, and isVSM() is false: adding B lifts out X and Y, puts B after A and
// restores them, giving [A, B, X, Y], while the sanitized [A] becomes [A, B]. Only the unbroken
// run at the end moves; in [X, A, Y] just Y is lifted.
void LVMAgendaItemViewModel::ItemHandler::actionAdded(const MXKAgendaActionRef& action) {
  PF_PARAMETER_ASSERT(action != nullptr);
  if (isVSM()) {
    item_->upsertAction(action);
    sanitizedItem_->upsertAction(action);
    return;
  }
  // The trailing directory-only actions step aside and come back after it.
  std::vector<MXKAgendaActionRef> trailing;
  while (!item_->actions().empty() && item_->actions().back()->isExclusiveToVSM()) {
    // Actions are taken from the back, so each goes to the front of `trailing` to keep their
    // original order.
    trailing.insert(trailing.begin(), item_->actions().back());
    item_->removeActionWithIdentifier(item_->actions().back()->identifier());
  }
  item_->upsertAction(action);
  item_->upsertActions(trailing);
  // sanitize() left no exclusive actions in this copy, so nothing has to step aside here.
  sanitizedItem_->upsertAction(action);
}

// MARK: - Row

const std::string& LVMAgendaItemViewModel::defaultTitle() {
  // This text is stored as a real title, not just displayed: setTitle() writes it for blank input
  // and hasDefaultState() compares with it, so both must use this one string.
  static LVMOncePerProcess<std::string> text(
      [] { return LVMLocalizedString("Untitled", "Default title of a new agenda item."); });
  return text.value();
}

const std::string& LVMAgendaItemViewModel::notesAccessibilityLabel() {
  static LVMOncePerProcess<std::string> text(
      [] { return LVMLocalizedString("Agenda Notes", "Accessibility label of an agenda item's notes."); });
  return text.value();
}

const std::string& LVMAgendaItemViewModel::notesPlaceholder() {
  static LVMOncePerProcess<std::string> text(
      [] { return LVMLocalizedString("Notes", "Placeholder of an agenda item's empty notes."); });
  return text.value();
}

// Works in two steps because the details need the finished row as their delegate, and a
// constructor cannot yet hand out a shared pointer to its own object. The details get the
// sanitized item, so the actions hidden from the user do not reach them. Other methods use
// details_ without a null check, which is why a maker that returns nothing is stopped here.
std::shared_ptr<LVMAgendaItemViewModel> LVMAgendaItemViewModel::make(
    const MXKAgendaItem& agendaItem, std::optional<double> editorWidth, LVMAgendaCustomGroupsRef customGroupsCache,
    std::shared_ptr<LVMLiveAgendaDocument> agendaDocument, const DetailsMaker& makeDetails) {
  PF_PARAMETER_ASSERT(makeDetails != nullptr);
  auto row = std::make_shared<LVMAgendaItemViewModel>(agendaItem, editorWidth, std::move(customGroupsCache),
                                                      std::move(agendaDocument));
  row->details_ = makeDetails(row->itemHandler_.sanitizedItem(), row->customGroupsCache_, row->agendaDocument_);
  PF_ASSERT(row->details_ != nullptr, "LVMAgendaItemViewModel: the details maker made no details");
  row->details_->setDelegate(row);
  return row;
}

LVMAgendaItemViewModel::LVMAgendaItemViewModel(const MXKAgendaItem& agendaItem, std::optional<double> editorWidth,
                                               LVMAgendaCustomGroupsRef customGroupsCache,
                                               std::shared_ptr<LVMLiveAgendaDocument> agendaDocument)
    : agendaEditorWidth_(editorWidth),
      itemHandler_(agendaItem),
      customGroupsCache_(std::move(customGroupsCache)),
      agendaDocument_(std::move(agendaDocument)) {}

void LVMAgendaItemViewModel::setAgendaEditorWidth(std::optional<double> width) {
  // Only a narrowing between two known widths asks for a rebuilt collection: 600 to 500 sets the
  // flag, while 500 to 600, or a first width after none, leaves it as it was.
  if (agendaEditorWidth_ && width && *width < *agendaEditorWidth_) actionsCollectionNeedsReinitialization_ = true;
  agendaEditorWidth_ = width;
}

MXKAgendaItemRef LVMAgendaItemViewModel::item() const { return itemHandler_.sanitizedItem()->copy(); }

// Returns the full item, with the exclusive actions that item() omits when isVSM() is false;
// saving item() instead would lose them.
MXKAgendaItemRef LVMAgendaItemViewModel::saveableItem() const { return itemHandler_.item()->copy(); }

// Replaces the whole handler, so the sanitized copy is worked out again from the new item. The
// delegate is not told: the list calls this while applying an agenda from the document and sends
// the reload itself, and reporting a change would pass the document's own update back as an edit.
void LVMAgendaItemViewModel::setItem(const MXKAgendaItem& item) {
  itemHandler_ = ItemHandler(item);
  details_->reloadViewModelsFromItem(this->item(), customGroupsCache_);
}

// Tells whether the row still holds nothing but defaults. The title must equal the default text
// exactly, so an empty title does not count; notes made only of whitespace do. A missing duration
// also gives false, as only the default duration qualifies.
bool LVMAgendaItemViewModel::hasDefaultState() const {
  const auto& sanitized = *itemHandler_.sanitizedItem();
  if (sanitized.title() != defaultTitle()) return false;
  if (!PFStringByTrimmingWhitespaceAndNewlines(plainText(sanitized.notes())).empty()) return false;
  if (!details_->actionViewModelActions().empty()) return false;
  auto duration = details_->timerDurationViewModel().duration();
  return duration && *duration == static_cast<double>(LVMAgendaTimerDurationViewModel::defaultDuration);
}

// Stores "  Intro " as "Intro" and a title of spaces as the default title. The details are given
// the trimmed text as well, so they agree with the item. The delegate hears nothing until
// saveData() is called.
void LVMAgendaItemViewModel::setTitle(const std::string& title) {
  std::string trimmed = PFStringByTrimmingWhitespaceAndNewlines(title);
  if (trimmed.empty()) trimmed = defaultTitle();
  changeBothCopies([&](MXKMutableAgendaItem& copy) { copy.setTitle(trimmed); });
  details_->updateTitle(trimmed);
}

bool LVMAgendaItemViewModel::shouldShowDefaultTitle() const {
  // setTitle() replaces blank input with the default text, so this mainly concerns titles that
  // were already blank in the item the row was given.
  return PFStringByTrimmingWhitespaceAndNewlines(title()).empty();
}

const std::vector<std::shared_ptr<LVMAgendaItemViewModel::AccessibilityCustomActionViewModel>>&
LVMAgendaItemViewModel::titleAccessibilityCustomActions() {
  if (!titleAccessibilityCustomActions_) {
    // The row owns these actions, so a strong capture would form a cycle and keep the row alive.
    // Building them on first use also matters, because weak_from_this() yields nothing inside the
    // constructor.
    std::weak_ptr<LVMAgendaItemViewModel> weak = weak_from_this();
    titleAccessibilityCustomActions_.emplace();
    titleAccessibilityCustomActions_->push_back(std::make_shared<AccessibilityCustomActionViewModel>(
        LVMLocalizedString("Focus Item", "Accessibility action that focuses an agenda item."), [weak] {
          if (auto self = weak.lock()) self->focus();
        }));
  }
  return *titleAccessibilityCustomActions_;
}

std::string LVMAgendaItemViewModel::titleAccessibilityLabel(bool isFocused) {
  return isFocused ? LVMLocalizedString("Agenda Item Title. Item is focused.",
                                        "Accessibility label of the focused agenda item's title.")
                   : LVMLocalizedString(
                         "Agenda Item Title. Item is not focused. Use custom actions menu to focus agenda item.",
                         "Accessibility label of an agenda item's title when the item is not focused.");
}

void LVMAgendaItemViewModel::setNotes(MXKAttributedStringRef notes) {
  changeBothCopies([&](MXKMutableAgendaItem& copy) { copy.setNotes(notes); });
}

bool LVMAgendaItemViewModel::shouldShowNotesPlaceholder() const {
  return PFStringByTrimmingWhitespaceAndNewlines(plainText(notes())).empty();
}

std::optional<std::string> LVMAgendaItemViewModel::durationDescription() const {
  return details_->timerDurationViewModel().durationDescription();
}

std::optional<std::string> LVMAgendaItemViewModel::durationAccessibilityLabel() const {
  auto duration = durationDescription();
  // Without a duration there is no label at all, rather than one with an empty value in it.
  if (!duration) return std::nullopt;
  return PFFormat(LVMLocalizedString("Agenda Item Duration: %@", "Accessibility label of an agenda item's timer."),
                  *duration);
}

// Reloads the row even when the value stays the same; toggleTruncation(bool) is the variant that
// skips an unchanged state.
void LVMAgendaItemViewModel::setTruncated(bool truncated) {
  isTruncated_ = truncated;
  collapseChanged();
}

void LVMAgendaItemViewModel::toggleTruncation() { setTruncated(!isTruncated_); }

void LVMAgendaItemViewModel::toggleTruncation(bool truncated) {
  if (truncated != isTruncated_) setTruncated(truncated);
}

void LVMAgendaItemViewModel::collapseChanged() {
  // Every platform release this library runs on redraws a collapsed row's
  // actions only from a rebuilt collection.
  actionsCollectionNeedsReinitialization_ = true;
  // The flag is set before this call so that a view rebuilding the row in response already finds
  // it.
  if (auto delegate = delegate_.lock()) delegate->itemReloaded(*this);
}

// The first share action with missing assets decides the answer, and the icon then shows only
// while the row is collapsed. With one complete share action and a second lacking two assets, a
// collapsed row gives true and an expanded one false. Share actions without assets are passed
// over.
bool LVMAgendaItemViewModel::errorIconIsVisible() const {
  for (const auto& action : details_->actionViewModelActions()) {
    if (!action || action->actionType() != MXKAgendaActionTypeShare) continue;
    const auto* share = dynamic_cast<const MXKShareAgendaAction*>(action.get());
    if (!share || share->assets().empty()) continue;
    if (details_->missingAssetCount(*share) > 0) return isTruncated_;
  }
  return false;
}

std::string LVMAgendaItemViewModel::truncationButtonIcon() const {
  if (!isTruncated_) return "chevron.down";
  // A collapsed row's chevron points in the reading direction, so it is mirrored for right-to-left
  // layouts.
  return isRightToLeft() ? "chevron.left" : "chevron.right";
}

std::string LVMAgendaItemViewModel::truncationButtonAccessibilityLabel() const {
  return isTruncated_
             ? LVMLocalizedString("Expand Item", "Accessibility label of the button that expands an item.")
             : LVMLocalizedString("Collapse Item", "Accessibility label of the button that collapses an item.");
}

bool LVMAgendaItemViewModel::actionsCollectionIsHidden() const {
  return isTruncated_ || details_->actionViewModelActions().empty();
}

void LVMAgendaItemViewModel::refreshUndoPopoverMenu() {
  if (auto delegate = delegate_.lock()) delegate->itemRefreshUndoPopoverMenu(*this);
}

// Reports the edit upward; nothing is written here. Without a delegate the report is dropped,
// though the row's copies keep the edit.
void LVMAgendaItemViewModel::saveData() {
  if (auto delegate = delegate_.lock()) delegate->itemChanged(*this);
}

void LVMAgendaItemViewModel::invalidateLayout() {
  if (auto delegate = delegate_.lock()) delegate->itemLayoutInvalidated(*this);
}

void LVMAgendaItemViewModel::pushUndoable(const std::shared_ptr<LVMUndoable>& undoable) {
  if (auto delegate = delegate_.lock()) delegate->itemWantsToPushUndoable(*this, undoable);
}

void LVMAgendaItemViewModel::popUndoable(const std::shared_ptr<LVMUndoable>& undoable) {
  if (auto delegate = delegate_.lock()) delegate->itemWantsToPopUndoable(*this, undoable);
}

void LVMAgendaItemViewModel::focus() {
  if (isSelectedEditorMode_) return;
  // Set before the delegate is told, so that a nested focus() call during the notification stops
  // at the check above.
  isSelectedEditorMode_ = true;
  if (auto delegate = delegate_.lock()) delegate->itemSelected(*this, LVMAgendaEditorMode::editing);
}

// Takes the wanted state rather than flipping the current one. The delegate is told only of a real
// change, and after the flag is set, so a delegate that counts selected rows sees the new value.
void LVMAgendaItemViewModel::toggleSelectedSelectionMode(bool selected) {
  if (selected == isSelectedSelectionMode_) return;
  isSelectedSelectionMode_ = selected;
  if (auto delegate = delegate_.lock()) delegate->itemSelected(*this, LVMAgendaEditorMode::selection);
}

void LVMAgendaItemViewModel::didBeginEditing() {
  auto delegate = delegate_.lock();
  if (!delegate) {
    editingToken_.reset();
    return;
  }
  // The delegate may keep the revoke handler longer than the row lives, hence the weak pointer. A
  // revoke drops the token without cancelling it, since the delegate itself ended the session, and
  // then publishes the event for whoever shows the editor.
  std::weak_ptr<LVMAgendaItemViewModel> weak = weak_from_this();
  auto token = delegate->itemDidBeginEditing(*this, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->editingToken_.reset();
    self->editingRevokedSubject_.send(PFVoid{});
  });
  editingToken_ = std::move(token);
}

void LVMAgendaItemViewModel::didEndEditing() {
  // After a revoke, or on a second call, there is no token left and nothing is cancelled.
  if (editingToken_) editingToken_->cancel();
  editingToken_.reset();
}

// MARK: - Inspector details

void LVMAgendaItemViewModel::inspectorDismissKeyboard(Details&) {
  if (auto delegate = delegate_.lock()) delegate->itemDismissKeyboard(*this);
}

// The reload goes out before the change. The delegate is locked anew for the second call because
// it may have gone away while the first was handled.
void LVMAgendaItemViewModel::reloadThenChanged() {
  if (auto delegate = delegate_.lock()) delegate->itemReloaded(*this);
  if (auto delegate = delegate_.lock()) delegate->itemChanged(*this);
}

void LVMAgendaItemViewModel::inspectorTimerDurationChanged(Details&, const PFValue& duration) {
  const PFValue& current = itemHandler_.sanitizedItem()->duration();
  const auto currentSeconds = current.realValue();
  const auto newSeconds = duration.realValue();
  // Equal values stop here, so a repeated duration causes neither a reload nor a save. Both are
  // read out beforehand because `current` refers into the item that the next step changes.
  if (currentSeconds == newSeconds) return;
  changeBothCopies([&](MXKMutableAgendaItem& copy) { copy.setDuration(newSeconds ? duration : PFValue()); });
  reloadThenChanged();
}

void LVMAgendaItemViewModel::inspectorTimerEndingBehaviorChanged(Details&, std::uint64_t endingBehavior) {
  changeBothCopies([&](MXKMutableAgendaItem& copy) { copy.setEndingBehavior(endingBehavior); });
  // Ending behavior and auto-advance are reported as a change only, without the row reload that a
  // new duration brings.
  saveData();
}

void LVMAgendaItemViewModel::inspectorTimerAutoAdvanceChanged(Details&, bool autoAdvance) {
  changeBothCopies([&](MXKMutableAgendaItem& copy) { copy.setAutoAdvance(autoAdvance); });
  saveData();
}

void LVMAgendaItemViewModel::inspectorActionAdded(Details&, const MXKAgendaActionRef& action) {
  // Goes through the handler instead of changeBothCopies() because the full item needs its
  // trailing exclusive actions kept last.
  itemHandler_.actionAdded(action);
  reloadThenChanged();
}

void LVMAgendaItemViewModel::inspectorActionRemoved(Details&, const MXKAgendaActionRef& action) {
  PF_PARAMETER_ASSERT(action != nullptr);
  // Removal goes by identifier, so it does not matter that the action may sit at different
  // positions in the two copies.
  changeBothCopies([&](MXKMutableAgendaItem& copy) { copy.removeActionWithIdentifier(action->identifier()); });
  reloadThenChanged();
}

void LVMAgendaItemViewModel::inspectorActionChanged(Details&, const MXKAgendaActionRef& action) {
  PF_PARAMETER_ASSERT(action != nullptr);
  changeBothCopies([&](MXKMutableAgendaItem& copy) { copy.upsertAction(action); });
  reloadThenChanged();
}

// This and the popover and menu callbacks below pass the request up with the row attached; they
// leave the item unchanged and report no edit.
void LVMAgendaItemViewModel::inspectorDisplayDocumentPicker(Details&, const LVMDocumentPickerContext& context) {
  if (auto delegate = delegate_.lock()) delegate->itemDisplayDocumentPicker(*this, context);
}

void LVMAgendaItemViewModel::inspectorDisplayPopover(Details&, const Menu& menu) {
  if (auto delegate = delegate_.lock()) delegate->itemDisplayInspectorPopover(*this, menu);
}

void LVMAgendaItemViewModel::inspectorDismissPopover(Details&, const Menu& menu) {
  if (auto delegate = delegate_.lock()) delegate->itemDismissInspectorPopover(*this, menu);
}

void LVMAgendaItemViewModel::inspectorClearPopoverStack(Details&) {
  if (auto delegate = delegate_.lock()) delegate->itemClearInspectorPopoverStack(*this);
}

void LVMAgendaItemViewModel::inspectorSecondaryMenuStackChanged(Details&, const std::vector<Menu>& stack) {
  if (auto delegate = delegate_.lock()) delegate->itemInspectorSecondaryMenuStackChanged(*this, stack);
}

void LVMAgendaItemViewModel::inspectorReloadParentItem(Details&) {
  // Reload only: the row is redrawn, but no change is reported, so this does not lead to a save.
  if (auto delegate = delegate_.lock()) delegate->itemReloaded(*this);
}
