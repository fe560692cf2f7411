#pragma once
// One item row of the agenda editor: two copies of the item (the full one
// that is saved, and the one shown and edited, without the actions that
// only classes managed by the school directory can run when the teacher's
// classes are not), the row's texts, focus, selection and collapse state,
// its inspector details (whose edits it writes into both copies), and the
// item's editing token on the open document. A row never writes to the
// document: it tells its delegate, the editor list, which the container
// follows. Made with make(). Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/inspector/LVMAgendaItemInspection.h"
#include "LessonaryViewModelKit/agenda_editor/container/LVMAgendaEditorLayoutState.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "platform/foundation/PFResult.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/AnyPublisher.h"
#include "platform/publish/PassthroughSubject.h"

class LVMAgendaItemViewModel;
class LVMLiveAgendaDocument;
class LVMSecondaryMenuViewModel;
class LVMUndoable;

class LVMAgendaItemViewModelDelegate {
 public:
  using Row = LVMAgendaItemViewModel;
  using Menu = std::shared_ptr<LVMSecondaryMenuViewModel>;
  virtual ~LVMAgendaItemViewModelDelegate() = default;
  virtual void itemSelected(Row& row, LVMAgendaEditorMode mode) = 0;
  // Sent by the view on the row's behalf; the row itself never asks.
  virtual void itemDeleted(Row& row) = 0;
  virtual void itemReloaded(Row& row) = 0;
  // The row's item changed and must be saved.
  virtual void itemChanged(Row& row) = 0;
  virtual void itemLayoutInvalidated(Row& row) = 0;
  virtual void itemDisplayInspectorPopover(Row& row, const Menu& menu) = 0;
  virtual void itemDismissInspectorPopover(Row& row, const Menu& menu) = 0;
  virtual void itemInspectorSecondaryMenuStackChanged(Row& row, const std::vector<Menu>& stack) = 0;
  virtual void itemClearInspectorPopoverStack(Row& row) = 0;
  virtual void itemDismissKeyboard(Row& row) = 0;
  virtual void itemWantsToPushUndoable(Row& row, const std::shared_ptr<LVMUndoable>& undoable) = 0;
  virtual void itemWantsToPopUndoable(Row& row, const std::shared_ptr<LVMUndoable>& undoable) = 0;
  virtual void itemRefreshUndoPopoverMenu(Row& row) = 0;
  // The item's editing token, or none.
  virtual std::optional<pub::AnyCancellable> itemDidBeginEditing(Row& row, std::function<void()> revokeHandler) = 0;
  virtual void itemDisplayDocumentPicker(Row&, const LVMDocumentPickerContext&) {}
};

class LVMAgendaItemViewModel : public LVMInspectorDetailsViewModelDelegate,
                               public std::enable_shared_from_this<LVMAgendaItemViewModel> {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  using DetailsMaker = decltype(LVMAgendaInspectorMakers::details);

  // The two copies of the item a row holds.
  class ItemHandler {
   public:
    // `item` copied whole, and sanitised.
    explicit ItemHandler(const MXKAgendaItem& item, std::optional<bool> vsmOverride = std::nullopt);
    // A copy of the item without the directory-only actions when the
    // teacher's classes are not directory-managed; unchanged otherwise.
    MXKMutableAgendaItemRef sanitize(const MXKAgendaItem& item) const;
    // Whether the teacher's classes are managed by the school directory.
    bool isVSM() const;
    // A new action goes into both copies; in the full copy it lands before
    // the trailing directory-only actions the shown copy leaves out.
    void actionAdded(const MXKAgendaActionRef& action);

    const MXKMutableAgendaItemRef& item() const { return item_; }
    const MXKMutableAgendaItemRef& sanitizedItem() const { return sanitizedItem_; }
    std::optional<bool> vsmOverride() const { return vsmOverride_; }

   private:
    std::optional<bool> vsmOverride_;
    MXKMutableAgendaItemRef item_;
    MXKMutableAgendaItemRef sanitizedItem_;
  };

  // The title's accessibility action ("Focus Item").
  class AccessibilityCustomActionViewModel {
   public:
    AccessibilityCustomActionViewModel(std::string name, std::function<void()> selectionHandler)
        : name_(std::move(name)), selectionHandler_(std::move(selectionHandler)) {}
    const std::string& name() const { return name_; }
    void select() const {
      if (selectionHandler_) selectionHandler_();
    }

   private:
    std::string name_;
    std::function<void()> selectionHandler_;
  };

  // "Untitled": the title of a new item, and of one whose title is blanked.
  static const std::string& defaultTitle();
  static const std::string& notesAccessibilityLabel();
  static const std::string& notesPlaceholder();

  static std::shared_ptr<LVMAgendaItemViewModel> make(const MXKAgendaItem& agendaItem,
                                                      std::optional<double> editorWidth,
                                                      LVMAgendaCustomGroupsRef customGroupsCache,
                                                      std::shared_ptr<LVMLiveAgendaDocument> agendaDocument,
                                                      const DetailsMaker& makeDetails);
  // Use make().
  LVMAgendaItemViewModel(const MXKAgendaItem& agendaItem, std::optional<double> editorWidth,
                         LVMAgendaCustomGroupsRef customGroupsCache,
                         std::shared_ptr<LVMLiveAgendaDocument> agendaDocument);
  LVMAgendaItemViewModel(const LVMAgendaItemViewModel&) = delete;
  LVMAgendaItemViewModel& operator=(const LVMAgendaItemViewModel&) = delete;

  std::shared_ptr<LVMAgendaItemViewModelDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LVMAgendaItemViewModelDelegate> delegate) { delegate_ = std::move(delegate); }
  bool canReload() const { return canReload_; }
  void setCanReload(bool value) { canReload_ = value; }
  bool needsLayoutInvalidated() const { return needsLayoutInvalidated_; }
  void setNeedsLayoutInvalidated(bool value) { needsLayoutInvalidated_ = value; }
  bool preventActionCollectionReload() const { return preventActionCollectionReload_; }
  void setPreventActionCollectionReload(bool value) { preventActionCollectionReload_ = value; }
  std::optional<double> agendaEditorWidth() const { return agendaEditorWidth_; }
  // A narrower editor asks the view to rebuild the row's actions.
  void setAgendaEditorWidth(std::optional<double> width);
  bool actionsCollectionNeedsReinitialization() const { return actionsCollectionNeedsReinitialization_; }
  void setActionsCollectionNeedsReinitialization(bool value) { actionsCollectionNeedsReinitialization_ = value; }

  const ItemHandler& itemHandler() const { return itemHandler_; }
  // The row's identifier: its shown item's.
  const std::string& identifier() const { return itemHandler_.sanitizedItem()->identifier(); }
  // New immutable copies, on each read: of the shown item, of the full item.
  MXKAgendaItemRef item() const;
  MXKAgendaItemRef saveableItem() const;
  // A new item behind the row (from the document); tells no one.
  void setItem(const MXKAgendaItem& item);
  // Default title, no notes, no actions, a timer of the default duration.
  bool hasDefaultState() const;

  const std::string& title() const { return itemHandler_.sanitizedItem()->title(); }
  // Trimmed; a blank title becomes the default title. Saved by saveData().
  void setTitle(const std::string& title);
  bool shouldShowDefaultTitle() const;
  const std::vector<std::shared_ptr<AccessibilityCustomActionViewModel>>& titleAccessibilityCustomActions();
  static std::string titleAccessibilityLabel(bool isFocused);
  const MXKAttributedStringRef& notes() const { return itemHandler_.sanitizedItem()->notes(); }
  void setNotes(MXKAttributedStringRef notes);
  bool shouldShowNotesPlaceholder() const;
  std::optional<std::string> durationDescription() const;
  std::optional<std::string> durationAccessibilityLabel() const;

  bool isSelectedEditorMode() const { return isSelectedEditorMode_; }
  bool isSelectedSelectionMode() const { return isSelectedSelectionMode_; }
  void setSelectedSelectionMode(bool value) { isSelectedSelectionMode_ = value; }
  double selectionIndicatorAlpha() const { return isSelectedEditorMode_ ? 1.0 : 0.0; }
  bool isTruncated() const { return isTruncated_; }
  // Stores, and reloads the row even when the value is the same.
  void setTruncated(bool truncated);
  // Only a collapsed row shows that one of its files is missing.
  bool errorIconIsVisible() const;
  std::string truncationButtonIcon() const;
  std::string truncationButtonAccessibilityLabel() const;
  bool actionsCollectionIsHidden() const;

  const LVMAgendaCustomGroupsRef& customGroupsCache() const { return customGroupsCache_; }
  void setCustomGroupsCache(LVMAgendaCustomGroupsRef groups) { customGroupsCache_ = std::move(groups); }
  const std::shared_ptr<LVMAgendaItemInspectorDetails>& inspectorDetailsViewModel() const { return details_; }

  void refreshUndoPopoverMenu();
  // The view commits an edit: the row's item is saved.
  void saveData();
  void invalidateLayout();
  void pushUndoable(const std::shared_ptr<LVMUndoable>& undoable);
  void popUndoable(const std::shared_ptr<LVMUndoable>& undoable);
  void focus();
  void toggleSelectedEditorMode(bool selected) { isSelectedEditorMode_ = selected; }
  void toggleSelectedSelectionMode(bool selected);
  void toggleTruncation();
  void toggleTruncation(bool truncated);

  // Sends when the document took the row's editing token back.
  pub::AnyPublisher<PFVoid, pub::Never> editingRevokedPublisher() const { return editingRevokedSubject_; }
  bool hasEditingToken() const { return editingToken_.has_value(); }
  void didBeginEditing();
  void didEndEditing();

  bool operator==(const LVMAgendaItemViewModel& other) const { return identifier() == other.identifier(); }

  // LVMInspectorDetailsViewModelDelegate.
  void inspectorDismissKeyboard(Details& details) override;
  void inspectorTimerDurationChanged(Details& details, const PFValue& duration) override;
  void inspectorTimerEndingBehaviorChanged(Details& details, std::uint64_t endingBehavior) override;
  void inspectorTimerAutoAdvanceChanged(Details& details, bool autoAdvance) override;
  void inspectorActionAdded(Details& details, const MXKAgendaActionRef& action) override;
  void inspectorActionRemoved(Details& details, const MXKAgendaActionRef& action) override;
  void inspectorActionChanged(Details& details, const MXKAgendaActionRef& action) override;
  void inspectorDisplayPopover(Details& details, const Menu& menu) override;
  void inspectorDismissPopover(Details& details, const Menu& menu) override;
  void inspectorClearPopoverStack(Details& details) override;
  void inspectorSecondaryMenuStackChanged(Details& details, const std::vector<Menu>& stack) override;
  void inspectorReloadParentItem(Details& details) override;
  void inspectorDisplayDocumentPicker(Details& details, const LVMDocumentPickerContext& context) override;

 private:
  // Runs `change` on both copies.
  template <class Change>
  void changeBothCopies(Change change) {
    change(*itemHandler_.item());
    change(*itemHandler_.sanitizedItem());
  }
  void collapseChanged();
  void reloadThenChanged();

  std::weak_ptr<LVMAgendaItemViewModelDelegate> delegate_;
  bool canReload_ = true;
  bool needsLayoutInvalidated_ = false;
  bool preventActionCollectionReload_ = false;
  std::optional<double> agendaEditorWidth_;
  bool actionsCollectionNeedsReinitialization_ = false;
  ItemHandler itemHandler_;
  std::optional<std::vector<std::shared_ptr<AccessibilityCustomActionViewModel>>> titleAccessibilityCustomActions_;
  std::shared_ptr<LVMAgendaItemInspectorDetails> details_;
  bool isSelectedEditorMode_ = false;
  bool isSelectedSelectionMode_ = false;
  bool isTruncated_ = false;
  LVMAgendaCustomGroupsRef customGroupsCache_;
  std::shared_ptr<LVMLiveAgendaDocument> agendaDocument_;
  pub::PassthroughSubject<PFVoid, pub::Never> editingRevokedSubject_;
  std::optional<pub::AnyCancellable> editingToken_;
};
