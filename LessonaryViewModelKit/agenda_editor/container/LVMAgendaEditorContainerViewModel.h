#pragma once
// The agenda editor screen of one open document: it owns the list, the
// inspector beside it, the toolbar and the undo stack, keeps a mutable
// working copy of the agenda, and writes every edit of the list whole to the
// document; each agenda the document publishes reloads the list and the
// inspector (agendas arriving during a reload wait their turn, oldest
// first). It turns document errors into an error alert, tells the view when
// and how to lay out the list with or without the inspector, and publishes
// the alerts and popovers only the view can show. Made with make(). Main
// thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/groups/LVMAgendaGroupsProvider.h"
#include "LessonaryViewModelKit/agenda_actions/inspector/LVMAgendaItemInspection.h"
#include "LessonaryViewModelKit/agenda_actions/share_files/LVMDocumentPickerContext.h"
#include "LessonaryViewModelKit/agenda_editor/container/LVMAgendaEditorLayoutState.h"
#include "LessonaryViewModelKit/agenda_editor/list/LVMAgendaEditorViewModel.h"
#include "LessonaryViewModelKit/agenda_editor/open_in_class/LVMOpenInClassMenuItemViewModel.h"
#include "LessonaryViewModelKit/agenda_editor/undo/LVMAgendaEditorUndoStack.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteErrorAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMDestructiveAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNewNavigationToolbarViewModel.h"
#include "MentorixKit/agenda_model/MXKAgenda.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/PassthroughSubject.h"
#include "platform/publish/Published.h"

class LVMClassSessionViewModel;
class LVMDocumentPickerViewModel;
class LVMLiveAgendaDocument;
class LVMShareActivityViewModel;
class MXKCourse;

class LVMAgendaEditorContainerViewModel : public PFObject,
                                          public LVMAgendaEditorViewModelDelegate,
                                          public LVMSecondaryMenuDelegate {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  using Mode = LVMAgendaEditorMode;
  using CompactMode = LVMAgendaEditorCompactMode;
  using LayoutState = LVMAgendaEditorLayoutState;
  using Row = LVMAgendaItemViewModel;
  using RowRef = std::shared_ptr<Row>;
  using UndoStack = LVMAgendaEditorUndoStack;
  using UndoRedoMenuViewModel = LVMUndoRedoMenuViewModel;
  using OpenInClassMenuItemViewModel = LVMOpenInClassMenuItemViewModel;
  using DocumentPickerContext = LVMDocumentPickerContext;
  // A picker for the view to present, and the width class it was asked in.
  struct DocumentPickerDisplayOptions {
    std::shared_ptr<LVMDocumentPickerViewModel> viewModel;
    CompactMode compactMode = CompactMode::normal;
  };
  // The view shows this class session with the document as its live document.
  struct OpenInClass {
    std::shared_ptr<LVMClassSessionViewModel> classSessionViewModel;
    std::shared_ptr<LVMLiveAgendaDocument> liveDocument;
  };

  enum class DestructiveAlertPresentationLocation { atopAgendaEditorContainer = 0, atopTopmostViewController = 1 };
  struct DestructiveAlert {
    std::shared_ptr<LVMDestructiveAlertViewModel> viewModel;
    DestructiveAlertPresentationLocation presentationLocation = DestructiveAlertPresentationLocation::atopAgendaEditorContainer;
  };
  // The list layout still due: now, after an animated resize, or none.
  enum class EditorLayoutMode { defaultLayout = 0, timed = 1, none = 2 };
  // The inspector's visibility and the focused row when selection mode began.
  struct EditState {
    bool isInspectorHidden;
    RowRef focusedItem;
  };

  // The item-deletion prompt's texts: the given title, "Delete".
  class DeleteItemAlert : public PFObject, public LVMAlertViewModel {
   public:
    explicit DeleteItemAlert(std::string title) : titleOverride_(std::move(title)) {}
    std::string title() const override { return titleOverride_; }
    std::string subtitle() const override { return {}; }
    std::string firstButtonTitle() const override;
    std::optional<std::string> secondButtonTitle() const override { return std::string(); }
    std::shared_ptr<PFObject> copyObject() const override {
      return std::const_pointer_cast<PFObject>(shared_from_this());
    }

   private:
    std::string titleOverride_;
  };

  // `makers` default to the module's inspector.
  static std::shared_ptr<LVMAgendaEditorContainerViewModel> make(
      std::shared_ptr<LVMLiveAgendaDocument> agendaDocument, bool isNewDocument, bool shouldRefreshGroupsData,
      LVMAgendaInspectorMakers makers = LVMAgendaInspectorMakers::standard());
  // Use make().
  LVMAgendaEditorContainerViewModel(std::shared_ptr<LVMLiveAgendaDocument> agendaDocument, bool isNewDocument,
                                    bool shouldRefreshGroupsData, LVMAgendaInspectorMakers makers);
  ~LVMAgendaEditorContainerViewModel() override;

  const std::shared_ptr<LVMAgendaEditorViewModel>& editorViewModel() const { return editorViewModel_; }
  const std::shared_ptr<LVMAgendaItemInspector>& inspectorViewModel() const { return inspector_; }
  const std::shared_ptr<LVMErrorAlertViewModel>& errorAlert() const { return errorAlert_.value(); }
  pub::AnyPublisher<std::shared_ptr<LVMErrorAlertViewModel>> errorAlertPublisher() const {
    return errorAlert_.publisher();
  }
  const std::optional<DestructiveAlert>& destructiveAlert() const { return destructiveAlert_.value(); }
  pub::AnyPublisher<std::optional<DestructiveAlert>> destructiveAlertPublisher() const {
    return destructiveAlert_.publisher();
  }
  bool shouldRefreshGroupsData() const { return shouldRefreshGroupsData_; }
  // The last teacher-made groups, handed down to the list, every row, their
  // inspector details and actions, then every row is reloaded. None (also
  // what a failed fetch gives) clears them everywhere.
  const LVMAgendaCustomGroupsRef& customGroupsCache() const { return customGroupsCache_; }
  void applyCustomGroups(LVMAgendaCustomGroupsRef groups);
  // Made on first read; fetches the classes' groups only when the editor was
  // opened to refresh them.
  const std::shared_ptr<LVMAgendaGroupsProvider>& groupsProvider();
  // The teacher's classes by name (numbers by value, case ignored).
  const std::vector<std::shared_ptr<MXKCourse>>& courses() const { return courses_; }

  // Layout, driven by the view.
  const pub::PassthroughSubject<PFVoid, pub::Never>& layoutContainer() const { return layoutContainer_; }
  LayoutState activeLayoutState() const { return LayoutState(isInspectorHidden_, compactMode_, dimensions_); }
  const std::optional<LSAgendaContainerDimensions>& dimensions() const { return dimensions_; }
  bool needsContainerLayout() const { return needsContainerLayout_; }
  void setNeedsContainerLayout(bool value) { needsContainerLayout_ = value; }
  bool containerLayoutInProgress() const { return containerLayoutInProgress_; }
  void setContainerLayoutInProgress(bool value) { containerLayoutInProgress_ = value; }
  EditorLayoutMode needsEditorLayout() const { return needsEditorLayout_; }
  CompactMode compactMode() const { return compactMode_; }
  void setCompactMode(CompactMode mode);
  // Shows (true), hides (false) or toggles (none) the inspector.
  void toggleInspectorVisibility(std::optional<bool> visible = std::nullopt);
  bool isInspectorHidden() const { return isInspectorHidden_; }
  void dimensionsWillChange(const LSAgendaContainerDimensions& dimensions);
  void layoutEditorIfNeeded();
  // Coalesced: one relayout 0.25 s after the last call.
  void handleAccessibilityContentSizeChanges();
  static constexpr double accessibilityContentSizeChangesDelay = 0.25;

  Mode mode() const { return mode_.value(); }
  void setMode(Mode mode);
  pub::AnyPublisher<Mode> modePublisher() const { return mode_.publisher(); }
  const std::optional<EditState>& editState() const { return editState_; }

  // Asks to delete the focused item.
  void displayItemDeletionPrompt();

  const std::shared_ptr<LVMUndoRedoMenuViewModel>& undoRedoPopoverMenu() const { return undoRedoPopoverMenu_.value(); }
  void setUndoRedoPopoverMenu(std::shared_ptr<LVMUndoRedoMenuViewModel> menu) {
    undoRedoPopoverMenu_.set(std::move(menu));
  }
  pub::AnyPublisher<std::shared_ptr<LVMUndoRedoMenuViewModel>> undoRedoPopoverMenuPublisher() const {
    return undoRedoPopoverMenu_.publisher();
  }
  bool agendaItemCreationInProgress() const { return agendaItemCreationInProgress_; }
  void setAgendaItemCreationInProgress(bool value) { agendaItemCreationInProgress_ = value; }
  const std::shared_ptr<LVMNewNavigationToolbarViewModel>& toolbar() const { return toolbar_; }

  // The toolbar's items (LVMAgendaEditorToolbar.cpp). Each stored item is
  // made on first read and kept; only its enabled flag changes, when the
  // right items are rebuilt.
  using ToolbarItem = std::shared_ptr<LVMNewNavigationToolbarViewModel::Item>;
  static const std::string& toolbarDeleteIdentifier();
  const ToolbarItem& toolbarOpenInClassItem();
  const ToolbarItem& toolbarShareItem();
  const ToolbarItem& toolbarUndoItem();
  const ToolbarItem& toolbarDeleteAgendaItem();
  const ToolbarItem& toolbarInspectorItem();
  // What the toolbar shows on each side in the current mode and width.
  LVMNewNavigationToolbarViewModel::Items toolbarLeftItems();
  LVMNewNavigationToolbarViewModel::Items toolbarRightItems();

  const std::shared_ptr<LVMLiveAgendaDocument>& agendaDocument() const { return agendaDocument_; }
  // An immutable copy of the working copy; none before the first agenda.
  MXKAgendaRef agenda() const;
  bool agendaReloadInProgress() const { return agendaReloadInProgress_; }
  void reload(const MXKAgenda& agenda, bool vsmStatusUpdated);

  // Edits (the toolbar's commands).
  void createItem();
  void toggleSelectionMode();
  void resetSelectionMode();

  // Handing the document on and closing it (LVMAgendaEditorHandOff.cpp).
  // The document is closed once, whoever asks first, and the editor is
  // dismissed once it closed. A close that fails is logged and shown as an
  // error alert; the editor stays open, nothing is handed over, and a later
  // close tries again.
  void userClosedAgendaEditorScene();
  // Opens the agenda in that class: off the desktop the editor closes first.
  void openAgendaIn(const std::shared_ptr<MXKCourse>& course);
  // A picker whose pick goes to the context's action slot.
  void displayDocumentPickerWithContext(const DocumentPickerContext& context);
  // The share sheet of the document's file.
  void shareAgenda();
  // A new menu of the teacher's classes, the container its delegate.
  std::shared_ptr<LVMSecondaryMenuViewModel> openInClassMenu();
  static const std::string& openInClassMenuTitle();
  static const std::string& openInClassMenuPlaceholder();
  // None of these replays.
  pub::AnyPublisher<OpenInClass, pub::Never> wantsOpenInClass() const { return wantsOpenInClassSubject_.eraseToAnyPublisher(); }
  pub::AnyPublisher<PFVoid, pub::Never> wantsDismiss() const { return wantsDismissSubject_.eraseToAnyPublisher(); }
  pub::AnyPublisher<DocumentPickerDisplayOptions, pub::Never> displayDocumentPicker() const {
    return displayDocumentPickerSubject_.eraseToAnyPublisher();
  }
  // A sheet to show, or none: take a shown one down.
  const pub::PassthroughSubject<std::shared_ptr<LVMShareActivityViewModel>, pub::Never>& shareMenu() const {
    return shareMenu_;
  }
  // A popover menu to show, or none: take it down.
  const pub::PassthroughSubject<std::shared_ptr<LVMSecondaryMenuViewModel>, pub::Never>& openInClassPopoverMenu() const {
    return openInClassPopoverMenu_;
  }
  bool initiatedClose() const { return initiatedClose_; }
  const std::optional<DocumentPickerContext>& documentPickerContext() const { return documentPickerContext_; }

  // Undo.
  UndoStack& undoStack() { return undoStack_; }
  void undoChanges();
  void redoChanges();
  // The menu bar's "undo:" and "redo:": this container while the top source
  // can do it; none otherwise and for any other action.
  std::shared_ptr<PFObject> targetForSystemMenuAction(std::string_view selector);
  // What the menu bar performs on that target: "undo:" and "redo:" undo and
  // redo the changes; false for any other action.
  bool performSystemMenuAction(std::string_view selector);
  // A new popover menu with the top source's enablement, the container its delegate.
  std::shared_ptr<LVMUndoRedoMenuViewModel> undoRedoMenu();

  // LVMAgendaEditorViewModelDelegate.
  void editorSelectedItemCountChanged(Editor& editor, std::size_t count, Mode mode) override;
  void editorItemFocused(Editor& editor, const RowRef& row) override;
  void editorItemChanged(Editor& editor, const RowRef& row) override;
  void editorItemsDeleted(Editor& editor, const std::vector<RowRef>& rows) override;
  void editorItemMoved(Editor& editor, std::size_t fromIndex, std::size_t toIndex) override;
  void editorDisplayInspectorPopover(Editor& editor, const LVMAgendaEditorViewModelDelegate::Menu& menu) override;
  void editorDismissInspectorPopover(Editor& editor, const LVMAgendaEditorViewModelDelegate::Menu& menu) override;
  void editorInspectorSecondaryMenuStackChanged(
      Editor& editor, const std::vector<LVMAgendaEditorViewModelDelegate::Menu>& stack) override;
  void editorTitleChanged(Editor& editor, const std::string& title) override;
  void editorClearInspectorPopoverStack(Editor& editor) override;
  void editorWantsToPushUndoable(Editor& editor, const std::shared_ptr<LVMUndoable>& undoable) override;
  void editorWantsToPopUndoable(Editor& editor, const std::shared_ptr<LVMUndoable>& undoable) override;
  void editorRefreshUndoPopoverMenu(Editor& editor) override;
  std::optional<pub::AnyCancellable> editorDidBeginEditingItem(Editor& editor, const RowRef& row,
                                                               std::function<void()> revokeHandler) override;
  void editorNewItemCreationCompleted(Editor& editor) override;
  void editorDisplayDocumentPicker(Editor&, const DocumentPickerContext& context) override {
    displayDocumentPickerWithContext(context);
  }

  // LVMSecondaryMenuDelegate.
  void secondaryMenuSelectedItem(const std::shared_ptr<LVMSecondaryMenuDelegate::Menu>& menu,
                                 const std::shared_ptr<LVMSecondaryMenuDelegate::Item>& item) override;
  void secondaryMenuDismissed(const std::shared_ptr<LVMSecondaryMenuDelegate::Menu>& menu) override;
  void secondaryMenuSelectedContextMenuItem(const std::shared_ptr<LVMSecondaryMenuDelegate::Menu>&,
                                            const std::shared_ptr<LVMSecondaryMenuDelegate::Item::ContextMenuItem>&,
                                            const std::shared_ptr<LVMSecondaryMenuDelegate::Item>&) override {}
  void secondaryMenuSelectedMenuButton(const std::shared_ptr<LVMSecondaryMenuDelegate::Menu>&,
                                       const std::shared_ptr<LVMSecondaryMenuDelegate::Item::MenuButton>&,
                                       const std::shared_ptr<LVMSecondaryMenuDelegate::Item>&) override {}

 private:
  void configureSubscribers();
  void layoutEditor(bool needsTimedLayout);
  void requestContainerLayout();
  // The write path: `change` edits the working copy, which then goes whole
  // to the document; false when no agenda is loaded yet.
  bool editAgenda(const std::function<void(MXKMutableAgenda&)>& change);
  void refreshToolbarUnlessDesktop();
  void makeToolbar();
  const ToolbarItem& toolbarCloseItem();
  const ToolbarItem& toolbarAddAgendaItem();
  ToolbarItem toolbarSelectItem();
  ToolbarItem toolbarDeleteItem(std::size_t deletionCount);
  bool topUndoSourceCanUndoOrRedo();
  void closeShareSheetAndEndEditing();
  void closeShareSheet();
  void close(std::function<void()> completion);
  void handOverAgendaTo(const std::shared_ptr<MXKCourse>& course);
  void openInClassMenuSelected(const std::shared_ptr<LVMSecondaryMenuViewModel>& menu,
                               const std::shared_ptr<OpenInClassMenuItemViewModel>& row);
  std::weak_ptr<LVMAgendaEditorContainerViewModel> weakSelf() { return weakAs<LVMAgendaEditorContainerViewModel>(); }

  std::shared_ptr<LVMAgendaEditorViewModel> editorViewModel_;
  std::shared_ptr<LVMAgendaItemInspector> inspector_;
  pub::Published<std::shared_ptr<LVMErrorAlertViewModel>> errorAlert_{nullptr};
  pub::Published<std::optional<DestructiveAlert>> destructiveAlert_{std::nullopt};
  bool shouldRefreshGroupsData_;
  LVMAgendaCustomGroupsRef customGroupsCache_;
  std::vector<std::shared_ptr<MXKCourse>> courses_;
  pub::PassthroughSubject<PFVoid, pub::Never> layoutContainer_;
  std::optional<LSAgendaContainerDimensions> dimensions_;
  bool needsContainerLayout_ = false;
  bool containerLayoutInProgress_ = false;
  EditorLayoutMode needsEditorLayout_ = EditorLayoutMode::none;
  CompactMode compactMode_ = CompactMode::normal;
  bool isInspectorHidden_ = false;
  PFCancelableRef accessibilityContentSizeChangesTimer_;
  pub::Published<Mode> mode_{Mode::editing};
  std::optional<EditState> editState_;
  pub::Published<std::shared_ptr<LVMUndoRedoMenuViewModel>> undoRedoPopoverMenu_{nullptr};
  bool agendaItemCreationInProgress_ = false;
  std::shared_ptr<LVMNewNavigationToolbarViewModel> toolbar_;
  ToolbarItem toolbarCloseItem_;
  ToolbarItem toolbarOpenInClassItem_;
  ToolbarItem toolbarShareItem_;
  ToolbarItem toolbarUndoItem_;
  ToolbarItem toolbarAddAgendaItem_;
  ToolbarItem toolbarDeleteAgendaItem_;
  ToolbarItem toolbarInspectorItem_;
  UndoStack undoStack_;
  std::shared_ptr<LVMLiveAgendaDocument> agendaDocument_;
  MXKMutableAgendaRef agenda_;
  std::vector<pub::AnyCancellable> subscriptions_;
  std::vector<PFCancelableRef> observations_;
  std::shared_ptr<LVMAgendaGroupsProvider> groupsProvider_;
  bool agendaReloadInProgress_ = false;
  // Agendas that came during a reload, oldest first, with the flag each came with.
  struct QueuedReload {
    MXKAgendaRef agenda;
    bool vsmStatusUpdated;
  };
  std::vector<QueuedReload> agendaReloadQueue_;
  bool reloadedAfterFirstClassFetch_ = false;
  bool initiatedClose_ = false;
  std::optional<DocumentPickerContext> documentPickerContext_;
  pub::PassthroughSubject<OpenInClass, pub::Never> wantsOpenInClassSubject_;
  pub::PassthroughSubject<PFVoid, pub::Never> wantsDismissSubject_;
  pub::PassthroughSubject<DocumentPickerDisplayOptions, pub::Never> displayDocumentPickerSubject_;
  pub::PassthroughSubject<std::shared_ptr<LVMShareActivityViewModel>, pub::Never> shareMenu_;
  pub::PassthroughSubject<std::shared_ptr<LVMSecondaryMenuViewModel>, pub::Never> openInClassPopoverMenu_;
};
