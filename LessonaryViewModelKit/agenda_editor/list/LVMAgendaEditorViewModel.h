#pragma once
// The agenda editor's list: the title row, then one row per item. It owns
// the rows, reconciles them with each agenda the document publishes (by item
// identifier, so unchanged items keep their row), tells the view what to
// insert, delete and reload through ordered collection events, tracks the
// focused row and the rows selected in selection mode, spreads layout
// changes to the rows, estimates the keyboard, and passes every request that
// concerns the whole editor to its delegate, the container. It never writes
// the agenda: deletions, moves and edits go to the delegate, and the
// document's new agenda comes back through reload(). Made with make(). Main
// thread.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "LessonaryViewModelKit/agenda_editor/container/LVMAgendaEditorLayoutState.h"
#include "LessonaryViewModelKit/agenda_editor/list/LVMAgendaEditorTitleViewModel.h"
#include "LessonaryViewModelKit/agenda_editor/rows/LVMAgendaItemViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFUUID.h"
#include "platform/publish/PassthroughSubject.h"
#include "platform/publish/Published.h"

class LVMAgendaEditorViewModel;
class MXKAgenda;

class LVMAgendaEditorViewModelDelegate {
 public:
  using Editor = LVMAgendaEditorViewModel;
  using Row = LVMAgendaItemViewModel;
  using Menu = std::shared_ptr<LVMSecondaryMenuViewModel>;
  virtual ~LVMAgendaEditorViewModelDelegate() = default;
  virtual void editorSelectedItemCountChanged(Editor& editor, std::size_t count, LVMAgendaEditorMode mode) = 0;
  virtual void editorItemFocused(Editor& editor, const std::shared_ptr<Row>& row) = 0;
  virtual void editorItemChanged(Editor& editor, const std::shared_ptr<Row>& row) = 0;
  virtual void editorItemsDeleted(Editor& editor, const std::vector<std::shared_ptr<Row>>& rows) = 0;
  virtual void editorItemMoved(Editor& editor, std::size_t fromIndex, std::size_t toIndex) = 0;
  virtual void editorDisplayInspectorPopover(Editor& editor, const Menu& menu) = 0;
  virtual void editorDismissInspectorPopover(Editor& editor, const Menu& menu) = 0;
  virtual void editorInspectorSecondaryMenuStackChanged(Editor& editor, const std::vector<Menu>& stack) = 0;
  virtual void editorTitleChanged(Editor& editor, const std::string& title) = 0;
  virtual void editorClearInspectorPopoverStack(Editor& editor) = 0;
  virtual void editorWantsToPushUndoable(Editor& editor, const std::shared_ptr<LVMUndoable>& undoable) = 0;
  virtual void editorWantsToPopUndoable(Editor& editor, const std::shared_ptr<LVMUndoable>& undoable) = 0;
  virtual void editorRefreshUndoPopoverMenu(Editor& editor) = 0;
  virtual std::optional<pub::AnyCancellable> editorDidBeginEditingItem(Editor& editor, const std::shared_ptr<Row>& row,
                                                                       std::function<void()> revokeHandler) = 0;
  virtual void editorNewItemCreationCompleted(Editor& editor) = 0;
  virtual void editorDisplayDocumentPicker(Editor&, const LVMDocumentPickerContext&) {}
};

class LVMAgendaEditorViewModel : public LVMAgendaItemViewModelDelegate,
                                 public LVMAgendaEditorTitleViewModelDelegate,
                                 public std::enable_shared_from_this<LVMAgendaEditorViewModel> {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  using Row = LVMAgendaItemViewModel;
  using RowRef = std::shared_ptr<Row>;
  using TitleRef = std::shared_ptr<LVMAgendaEditorTitleViewModel>;

  // A row of the collection: the title row or an item row. Item rows are
  // equal when their identifiers are.
  struct Item {
    std::variant<TitleRef, RowRef> row;
    bool isTitle() const { return row.index() == 0; }
    const TitleRef& title() const { return std::get<0>(row); }
    const RowRef& agendaItem() const { return std::get<1>(row); }
    bool canReorder() const { return !isTitle(); }
    bool operator==(const Item& other) const;
  };
  enum class SectionKind { title = 1, agendaItems = 2 };
  struct Section {
    SectionKind kind;
    std::vector<Item> items;
    // By kind only.
    bool operator==(const Section& other) const { return kind == other.kind; }
  };

  // Which row to focus once it is loaded, and how.
  enum class FocusKind { focusFirstItem, focusFirstItemAndSelectTitle, scrollToItemAndSelectTitle };
  struct FocusAction {
    FocusKind kind;
    MXKAgendaItemRef item;
  };

  struct ResignFocus {
    Item item;
  };
  struct SectionsLoaded {
    std::vector<Section> sections;
  };
  struct ItemsReloaded {
    std::vector<Item> items;
  };
  struct ItemsDeleted {
    std::vector<Item> items;
  };
  struct ItemsInsertedBefore {
    std::vector<Item> items;
    Item before;
  };
  struct ItemsInsertedAfter {
    std::vector<Item> items;
    Item after;
  };
  struct ItemsAppended {
    std::vector<Item> items;
  };
  struct LayoutInvalidated {};
  using CollectionReloadEvent = std::variant<ResignFocus, SectionsLoaded, ItemsReloaded, ItemsDeleted,
                                             ItemsInsertedBefore, ItemsInsertedAfter, ItemsAppended, LayoutInvalidated>;

  static constexpr double estimatedLandscapeKeyboardHeight = 450.0;
  static constexpr double estimatedPortraitKeyboardHeight = 350.0;
  // After an animated layout, the rows' actions are reloaded this much later.
  static constexpr double deferredLayoutDelay = 0.2;

  static const std::string& collectionAccessibilityLabelNormalMode();
  static const std::string& collectionAccessibilityLabelSelectionMode();

  static std::shared_ptr<LVMAgendaEditorViewModel> make(std::shared_ptr<LVMLiveAgendaDocument> agendaDocument,
                                                        Row::DetailsMaker makeDetails);
  // Use make().
  LVMAgendaEditorViewModel(std::shared_ptr<LVMLiveAgendaDocument> agendaDocument, Row::DetailsMaker makeDetails);
  ~LVMAgendaEditorViewModel() override;
  LVMAgendaEditorViewModel(const LVMAgendaEditorViewModel&) = delete;
  LVMAgendaEditorViewModel& operator=(const LVMAgendaEditorViewModel&) = delete;

  const PFUUID& id() const { return id_; }
  std::shared_ptr<LVMAgendaEditorViewModelDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LVMAgendaEditorViewModelDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::optional<FocusAction>& focusActionAfterLoading() const { return focusActionAfterLoading_; }
  void setFocusActionAfterLoading(std::optional<FocusAction> action) { focusActionAfterLoading_ = std::move(action); }
  bool isProcessingNewItem() const { return isProcessingNewItem_; }
  // Asks the view to end text editing.
  const pub::PassthroughSubject<PFVoid, pub::Never>& endEditing() const { return endEditing_; }
  const std::shared_ptr<LVMLiveAgendaDocument>& agendaDocument() const { return agendaDocument_; }
  bool needsTimedLayout() const { return needsTimedLayout_; }
  void setNeedsTimedLayout(bool value) { needsTimedLayout_ = value; }
  const std::optional<LVMAgendaEditorLayoutState>& layoutState() const { return layoutState_; }
  // Runs the layout update.
  void setLayoutState(std::optional<LVMAgendaEditorLayoutState> state);
  bool hasPendingDeferredLayout() const { return stateReloadTimer_ != nullptr; }
  // The events the view applies in order; never fails.
  const pub::PassthroughSubject<CollectionReloadEvent, PFErrorRef>& itemsSubject() const { return itemsSubject_; }
  const TitleRef& titleViewModel();
  const std::vector<RowRef>& items() const { return items_; }
  std::vector<Item> itemRows() const;
  const std::map<std::string, RowRef>& itemViewModelsMap() const { return itemViewModelsMap_; }
  LVMAgendaEditorMode mode() const { return mode_.value(); }
  void setMode(LVMAgendaEditorMode mode) { mode_.set(mode); }
  pub::AnyPublisher<LVMAgendaEditorMode> modePublisher() const { return mode_.publisher(); }
  const LVMAgendaCustomGroupsRef& customGroupsCache() const { return customGroupsCache_; }
  void setCustomGroupsCache(LVMAgendaCustomGroupsRef groups) { customGroupsCache_ = std::move(groups); }
  std::vector<Section> sections();

  // Reconciles the rows with the agenda (LVMAgendaEditorViewModelReload.cpp).
  void reload(const MXKAgenda& agenda, bool vsmStatusUpdated);
  void loadCollection();

  std::size_t totalSelected() const;
  RowRef itemViewModel(const std::optional<std::string>& identifier) const;
  // Gives the row the editing focus; the rows that lose or take it are reloaded.
  void itemSelectedEditingMode(const RowRef& row, bool shouldReload);
  // More than one: yes; none: no; one: when it is not the last row, or the
  // last row holds something.
  bool isDeletionEnabled(std::size_t deletionCount) const;
  void deleteSelectedItems();
  void unselectAllSelectionModeItems();
  // The view moved a row: `rows` is the new order.
  void itemViewModelMoved(std::vector<RowRef> rows, std::size_t fromIndex, std::size_t toIndex);
  void newItemCreationCompleted();
  void dismissKeyboardIfNecessary();

  // Measured by the view, per orientation.
  std::optional<double> keyboardHeight() const;
  void setKeyboardHeight(std::optional<double> height);
  double estimatedKeyboardHeight() const;

  // LVMAgendaItemViewModelDelegate.
  void itemSelected(Row& row, LVMAgendaEditorMode mode) override;
  void itemDeleted(Row& row) override;
  void itemReloaded(Row& row) override;
  void itemChanged(Row& row) override;
  void itemLayoutInvalidated(Row& row) override;
  void itemDisplayInspectorPopover(Row& row, const Menu& menu) override;
  void itemDisplayDocumentPicker(Row& row, const LVMDocumentPickerContext& context) override;
  void itemDismissInspectorPopover(Row& row, const Menu& menu) override;
  void itemInspectorSecondaryMenuStackChanged(Row& row, const std::vector<Menu>& stack) override;
  void itemClearInspectorPopoverStack(Row& row) override;
  void itemDismissKeyboard(Row& row) override;
  void itemWantsToPushUndoable(Row& row, const std::shared_ptr<LVMUndoable>& undoable) override;
  void itemWantsToPopUndoable(Row& row, const std::shared_ptr<LVMUndoable>& undoable) override;
  void itemRefreshUndoPopoverMenu(Row& row) override;
  std::optional<pub::AnyCancellable> itemDidBeginEditing(Row& row, std::function<void()> revokeHandler) override;

  // LVMAgendaEditorTitleViewModelDelegate.
  void editorTitleTitleChanged(LVMAgendaEditorTitleViewModel& row, const std::string& title) override;

 private:
  void send(CollectionReloadEvent event) const { itemsSubject_.send(event); }
  void updateForLayoutState(const LVMAgendaEditorLayoutState& state, bool firstLoad, bool reloadActions);
  void focusAfterLoading(const RowRef& row, bool shouldReload);
  RowRef rowInMap(const Row& row) const;
  // Reconciliation phases.
  struct Insertion {
    MXKAgendaItemRef item;
    std::size_t position;
  };
  RowRef makeRow(const MXKAgendaItem& item);
  void processInitialization(const std::map<std::string, Insertion>& insertions);
  void processRemovals(const std::map<std::string, MXKAgendaItemRef>& removals);
  void processInsertions(const std::map<std::string, Insertion>& insertions);
  void processUpdates(const std::map<std::string, MXKAgendaItemRef>& updates, bool titleNeedsReload);
  void flushRun(std::vector<RowRef>& run, std::optional<std::size_t>& start);

  PFUUID id_;
  std::weak_ptr<LVMAgendaEditorViewModelDelegate> delegate_;
  std::optional<FocusAction> focusActionAfterLoading_;
  bool isProcessingNewItem_ = false;
  pub::PassthroughSubject<PFVoid, pub::Never> endEditing_;
  std::shared_ptr<LVMLiveAgendaDocument> agendaDocument_;
  Row::DetailsMaker makeDetails_;
  std::map<bool, double> keyboardHeightByOrientation_;
  PFCancelableRef stateReloadTimer_;
  bool needsTimedLayout_ = false;
  std::optional<LVMAgendaEditorLayoutState> layoutState_;
  pub::PassthroughSubject<CollectionReloadEvent, PFErrorRef> itemsSubject_;
  TitleRef titleViewModel_;
  std::vector<RowRef> items_;
  std::map<std::string, RowRef> itemViewModelsMap_;
  pub::Published<LVMAgendaEditorMode> mode_{LVMAgendaEditorMode::editing};
  LVMAgendaCustomGroupsRef customGroupsCache_;
};
