#pragma once
// The sheet that shows one item of the class's running agenda at a time:
// its rows (LVMAgendaItemSheetRows.h), a control panel with page buttons, a
// page indicator, the countdown and a play, pause or next button, and what
// the rows' commands bring up (an action's progress, the invalid-group
// alert, the files of a share action). The item shown is the cursor: it
// follows the agenda's focus while the teacher stays on the focused item;
// paging moves only the cursor. Each new cursor rebuilds the rows and the
// panel (a snap). The agenda window view model makes it and is its
// delegate. Main thread.
//
// Files (LVMAgendaItemSheetFiles.cpp): on the desktop the Files command
// opens the action's files menu of the agenda editor, repair-only, as a
// popover at the row, with the sheet as its delegate: Replace asks for a
// document picker, Show reveals the file, Remove writes the list without it
// (the choices are the editor's share slot's, run on a slot of the row's
// current action). Every rebuild of the rows refreshes an open files menu.
// Elsewhere the command pushes the agenda library's file manager.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryPopoverMenu.h"
#include "LessonaryViewModelKit/live_agenda/sheet/LVMAgendaItemSheetRows.h"
#include "platform/foundation/PFObject.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/Published.h"

class LVMAgendaFileManagerViewModel;
class LVMAgendaItemCountdownTimerViewModel;
class LVMAgendaItemSheetViewModel;
class LVMClassMemberSelectionController;
class LVMConcreteLiveAgenda;
class LVMDocumentPickerViewModel;
class LVMNewAlertViewModel;
class LVMNewNavigationToolbarViewModel;
class MXKActionItem;
class MXKClassSessionController;
class MXKColor;

class LVMAgendaItemSheetViewModelDelegate {
 public:
  virtual ~LVMAgendaItemSheetViewModelDelegate() = default;
  virtual void agendaItemSheetViewModelWantsToClose(LVMAgendaItemSheetViewModel& sheet) = 0;
  virtual void agendaItemSheetViewModelDidAppear(LVMAgendaItemSheetViewModel& sheet) = 0;
};

// A page of the sheet's navigation stack: the rows, or the file manager of
// a share action pushed above them; also the source of its popovers.
struct LVMAgendaItemSheetStackContent {
  struct Root {
    bool operator==(const Root&) const = default;
  };
  struct FileManager {
    std::shared_ptr<LVMAgendaFileManagerViewModel> viewModel;
    bool operator==(const FileManager& other) const { return viewModel == other.viewModel; }
  };
  std::variant<Root, FileManager> value;
  bool operator==(const LVMAgendaItemSheetStackContent&) const = default;
};

template <>
struct std::hash<LVMAgendaItemSheetStackContent> {
  std::size_t operator()(const LVMAgendaItemSheetStackContent& page) const {
    if (const auto* files = std::get_if<LVMAgendaItemSheetStackContent::FileManager>(&page.value))
      return 1u * 31u + std::hash<const void*>()(files->viewModel.get());
    return 0;
  }
};

class LVMAgendaItemSheetViewModel : public PFObject, public LVMSecondaryMenuDelegate {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  using StackContent = LVMAgendaItemSheetStackContent;
  using PopoverMenu = LVMSecondaryPopoverMenu<StackContent>;
  using DetailRow = lvm_sheet::DetailRow;
  using ItemRef = lvm_sheet::ItemRef;
  using ActionRef = lvm_sheet::ActionRef;

  // What an action's command hands the view to run and show with progress.
  struct ActionProgress {
    std::shared_ptr<MXKActionItem> item;
    std::shared_ptr<LVMClassMemberSelectionController> selectionController;
  };
  using ModalContent = std::variant<std::monostate, std::shared_ptr<LVMNewAlertViewModel>, ActionProgress>;

  class ControlPanel {
   public:
    struct Button {
      std::string iconName;
      bool isEnabled = false;
      std::function<void()> interact = [] {};
    };
    pub::Published<Button> leadingButton{Button{}};
    pub::Published<Button> trailingButton{Button{}};
    pub::Published<std::shared_ptr<LVMAgendaItemCountdownTimerViewModel>> countdownTimer{nullptr};
    pub::Published<Button> actionButton{Button{}};
    pub::Published<long> currentPage{0};
    pub::Published<long> numberOfPages{0};
  };

  static std::shared_ptr<LVMAgendaItemSheetViewModel> make(std::shared_ptr<LVMConcreteLiveAgenda> liveAgenda,
                                                           std::shared_ptr<MXKClassSessionController> controller);
  ~LVMAgendaItemSheetViewModel() override;
  std::string className() const override { return "LVMAgendaItemSheetViewModel"; }

  const std::shared_ptr<LVMConcreteLiveAgenda>& liveAgenda() const { return liveAgenda_; }
  void setDelegate(std::weak_ptr<LVMAgendaItemSheetViewModelDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<LVMAgendaItemSheetViewModelDelegate> delegate() const { return delegate_.lock(); }

  const ItemRef& cursor() const { return cursor_; }
  // Shown again (true to false): the cursor goes to the focused item.
  bool isHidden() const { return isHidden_; }
  void setHidden(bool hidden);
  const std::vector<DetailRow>& detailRows() const { return detailRows_.value(); }
  pub::AnyPublisher<std::vector<DetailRow>, pub::Never> detailRowsPublisher() const { return detailRows_.publisher(); }
  bool isEditingNotes() const { return isEditingNotes_.value(); }
  pub::AnyPublisher<bool, pub::Never> isEditingNotesPublisher() const { return isEditingNotes_.publisher(); }
  void setEditingNotes(bool editing) { isEditingNotes_.set(editing); }
  const ModalContent& modalContent() const { return modalContent_.value(); }
  pub::AnyPublisher<ModalContent, pub::Never> modalContentPublisher() const { return modalContent_.publisher(); }
  // The view resets it once it has taken an action's progress down.
  void setModalContent(ModalContent content) { modalContent_.set(std::move(content)); }
  // [root], with the file manager pushed above it on the tablet.
  const std::vector<StackContent>& stackContent() const { return stackContent_.value(); }
  pub::AnyPublisher<std::vector<StackContent>, pub::Never> stackContentPublisher() const {
    return stackContent_.publisher();
  }
  // The view resets these two when it takes the presentation down.
  const std::shared_ptr<PopoverMenu>& popoverMenu() const { return popoverMenu_.value(); }
  pub::AnyPublisher<std::shared_ptr<PopoverMenu>, pub::Never> popoverMenuPublisher() const {
    return popoverMenu_.publisher();
  }
  void setPopoverMenu(std::shared_ptr<PopoverMenu> menu) { popoverMenu_.set(std::move(menu)); }
  const std::shared_ptr<LVMDocumentPickerViewModel>& documentPicker() const { return documentPicker_.value(); }
  pub::AnyPublisher<std::shared_ptr<LVMDocumentPickerViewModel>, pub::Never> documentPickerPublisher() const {
    return documentPicker_.publisher();
  }
  void setDocumentPicker(std::shared_ptr<LVMDocumentPickerViewModel> picker) { documentPicker_.set(std::move(picker)); }
  const std::optional<std::string>& toolbarTitle() const { return toolbarTitle_; }
  // The cursor's title; Close (not on the desktop build) and Edit. Made on
  // first read.
  const std::shared_ptr<LVMNewNavigationToolbarViewModel>& toolbarViewModel();
  ControlPanel& controlPanel() { return controlPanel_; }
  // The class's colour, current value first, then every change.
  pub::AnyPublisher<std::shared_ptr<MXKColor>, pub::Never> backgroundColorPublisher() const;

  void snapToFocusedItem();
  void viewDidAppear();
  // The toolbar's Close and Edit.
  void close();
  // Brings forward the editor window of the running document, or opens one.
  void summonAgendaEditor();

  // The rows' commands.
  void performAction(const ActionRef& action);
  void performActionOnMe(const ActionRef& action);
  void presentAlertForInvalidGroup(const LVMLiveAgendaItemAction& action);
  // The Files command of a share action's row.
  void selectableDisclosureSelected(const ItemRef& item, const ActionRef& action);
  // An open files menu follows the files its action now has.
  void updatePopoverMenu(const std::vector<ActionRef>& actions);

  // LVMSecondaryMenuDelegate: only a file's options do something.
  void secondaryMenuSelectedItem(const std::shared_ptr<Menu>&, const std::shared_ptr<Item>&) override {}
  void secondaryMenuDismissed(const std::shared_ptr<Menu>&) override {}
  void secondaryMenuSelectedContextMenuItem(const std::shared_ptr<Menu>& menu,
                                            const std::shared_ptr<Item::ContextMenuItem>& entry,
                                            const std::shared_ptr<Item>& row) override;
  void secondaryMenuSelectedMenuButton(const std::shared_ptr<Menu>&, const std::shared_ptr<Item::MenuButton>&,
                                       const std::shared_ptr<Item>&) override {}

  // None without a cursor or for a cursor the agenda no longer lists.
  std::optional<std::size_t> currentCursorIndex() const;
  bool isCursorFocused() const;

 private:
  LVMAgendaItemSheetViewModel(std::shared_ptr<LVMConcreteLiveAgenda> liveAgenda,
                              std::shared_ptr<MXKClassSessionController> controller);
  void subscribeToAgenda();
  void snapToCursor();
  void updateDetailRows(bool isTimed, const std::vector<ActionRef>& actions);
  void updateControlPanel(const std::vector<ItemRef>& items);
  void updateActionButton(bool isSuspended, bool isCompleted);
  void page(long offset);

  std::shared_ptr<LVMConcreteLiveAgenda> liveAgenda_;
  std::shared_ptr<MXKClassSessionController> classSessionController_;
  std::weak_ptr<LVMAgendaItemSheetViewModelDelegate> delegate_;
  std::vector<pub::AnyCancellable> cursorSubscriptions_;
  std::vector<pub::AnyCancellable> agendaSubscriptions_;
  std::shared_ptr<lvm_sheet::AdvanceRow> autoAdvanceDetailRow_;
  std::shared_ptr<lvm_sheet::NotesRow> notesDetailRow_;
  ItemRef cursor_;
  bool isHidden_ = true;
  pub::Published<std::vector<DetailRow>> detailRows_{{}};
  pub::Published<bool> isEditingNotes_{false};
  pub::Published<ModalContent> modalContent_{ModalContent{}};
  pub::Published<std::vector<StackContent>> stackContent_{{StackContent{StackContent::Root{}}}};
  pub::Published<std::shared_ptr<PopoverMenu>> popoverMenu_{nullptr};
  pub::Published<std::shared_ptr<LVMDocumentPickerViewModel>> documentPicker_{nullptr};
  ControlPanel controlPanel_;
  std::optional<std::string> toolbarTitle_;
  std::shared_ptr<LVMNewNavigationToolbarViewModel> toolbarViewModel_;
};
