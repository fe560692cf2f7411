// The files of a share action, opened from the item sheet's Files row: the
// agenda editor's files menu as a repair-only popover on the desktop, whose
// file options the sheet carries out through the editor's share slot; the
// agenda library's file manager pushed above the rows elsewhere.
#include "LessonaryViewModelKit/agenda_actions/share_files/LVMShareFilesActionSlot.h"
#include "LessonaryViewModelKit/agenda_library/file_manager/LVMAgendaFileManagerViewModel.h"
#include "LessonaryViewModelKit/agenda_library/requests/LVMDocumentPickerViewModel.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "LessonaryViewModelKit/live_agenda/actions/LVMLiveAgendaItemAction.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMLiveAgendaItem.h"
#include "LessonaryViewModelKit/live_agenda/sheet/LVMAgendaItemSheetViewModel.h"

namespace {

using Sheet = LVMAgendaItemSheetViewModel;
using FilesMenu = LVMActionShareSecondaryMenuViewModel;
using ItemRef = Sheet::ItemRef;
using ActionRef = Sheet::ActionRef;

// The editor's share slot over the sheet's files row of one id. Every
// question is answered from the row the sheet lists under that id now, so a
// choice made in a menu left open (or a file picked later) works on the
// action as it is after the rows were rebuilt; without the row nothing is
// done.
class SheetFilesSlot : public LVMShareFilesActionSlot, public std::enable_shared_from_this<SheetFilesSlot> {
 public:
  SheetFilesSlot(std::weak_ptr<Sheet> sheet, std::string rowId) : sheet_(std::move(sheet)), rowId_(std::move(rowId)) {}

  MXKAgendaActionRef shareSlotAction() const override {
    auto row = filesRow();
    return row ? row->action()->underlyingAction() : nullptr;
  }
  std::shared_ptr<LVMLiveAgendaDocument> shareSlotDocument() const override {
    auto row = filesRow();
    return row ? row->action()->liveAgendaDocument() : nullptr;
  }
  void shareSlotBuildShareAction(std::vector<MXKAgendaAssetRef> assets) override {
    if (auto row = filesRow()) row->item()->writeUpdateAssetsForAction(std::move(assets), *row->action());
  }
  void shareSlotDisplayDocumentPicker(const LVMDocumentPickerContext& context) override {
    auto sheet = sheet_.lock();
    if (!sheet) return;
    std::weak_ptr<Sheet> weak = sheet;
    // A pick stays on screen until the view takes the picker down.
    sheet->setDocumentPicker(std::make_shared<LVMDocumentPickerViewModel>(
        [weak, context](const std::vector<PFURL>& urls) {
          if (!weak.lock()) return;
          if (const auto& slot = lvm_actionSlotOf(context)) slot->documentPickerDidPickDocumentsAt(urls, context);
        },
        [weak] {
          if (auto self = weak.lock()) self->setDocumentPicker(nullptr);
        },
        lvm_documentPickerOptionsFor(context)));
  }
  // The sheet's repair-only menus open no further menu; these close its popover.
  void shareSlotDisplayMenu(const MenuRef&) override {}
  void shareSlotDismissMenu(const MenuRef&) override { dismissPopover(); }
  void shareSlotDismissAllMenus(const MenuRef&) override { dismissPopover(); }
  std::weak_ptr<LVMSecondaryMenuDelegate> shareSlotMenuDelegate() override {
    return std::weak_ptr<LVMSecondaryMenuDelegate>(sheet_.lock());
  }
  std::shared_ptr<LVMShareFilesActionSlot> shareSlotSelf() override { return shared_from_this(); }

 private:
  std::shared_ptr<lvm_sheet::FilesRow> filesRow() const {
    auto sheet = sheet_.lock();
    if (!sheet) return nullptr;
    for (const auto& row : sheet->detailRows())
      if (lvm_sheet::rowId(row) == rowId_)
        if (const auto* files = std::get_if<std::shared_ptr<lvm_sheet::FilesRow>>(&row)) return *files;
    return nullptr;
  }
  void dismissPopover() {
    if (auto sheet = sheet_.lock()) sheet->setPopoverMenu(nullptr);
  }

  std::weak_ptr<Sheet> sheet_;
  std::string rowId_;
};

// What the file manager reads and writes of the live item and its actions.
class SheetFileManagerAction : public LVMAgendaFileManagerViewModel::Action {
 public:
  explicit SheetFileManagerAction(ActionRef action) : action_(std::move(action)) {}
  MXKAgendaActionRef underlyingAction() const override { return action_->underlyingAction(); }
  bool isShare() const override { return action_->kind() == LVMLiveAgendaItemAction::Kind::share; }
  std::vector<std::shared_ptr<LVMLiveAgendaAsset>> shareLiveAssets() const override {
    auto metadata = action_->shareMetadata();
    return metadata ? metadata->liveAssets() : std::vector<std::shared_ptr<LVMLiveAgendaAsset>>{};
  }
  const ActionRef& liveAction() const { return action_; }

 private:
  ActionRef action_;
};

class SheetFileManagerItem : public LVMAgendaFileManagerViewModel::Item {
 public:
  explicit SheetFileManagerItem(ItemRef item) : item_(std::move(item)) {}
  pub::AnyPublisher<std::vector<std::shared_ptr<LVMAgendaFileManagerViewModel::Action>>, pub::Never> actionsPublisher()
      override {
    return item_->actionsPublisher().map([](const std::vector<ActionRef>& actions) {
      std::vector<std::shared_ptr<LVMAgendaFileManagerViewModel::Action>> wrapped;
      wrapped.reserve(actions.size());
      for (const auto& action : actions) wrapped.push_back(std::make_shared<SheetFileManagerAction>(action));
      return wrapped;
    });
  }
  void writeAssets(const std::vector<MXKAgendaAssetRef>& assets,
                   const std::shared_ptr<LVMAgendaFileManagerViewModel::Action>& action) override {
    if (auto live = std::dynamic_pointer_cast<SheetFileManagerAction>(action))
      item_->writeUpdateAssetsForAction(assets, *live->liveAction());
  }

 private:
  ItemRef item_;
};

}  // namespace

void LVMAgendaItemSheetViewModel::selectableDisclosureSelected(const ItemRef& item, const ActionRef& action) {
  if (!item || !action) return;
  std::weak_ptr<Sheet> weak = weakAs<Sheet>();
  if (!lvm_isDeskonKestrix()) {
    auto fileManager = LVMAgendaFileManagerViewModel::make(
        std::make_shared<SheetFileManagerItem>(item), std::make_shared<SheetFileManagerAction>(action), [weak] {
          if (auto self = weak.lock()) self->stackContent_.set({StackContent{StackContent::Root{}}});
        });
    stackContent_.set({StackContent{StackContent::Root{}}, StackContent{StackContent::FileManager{fileManager}}});
    return;
  }
  if (!action->liveAgendaDocument()) return;
  // Repair-only: options on missing files alone, no add row.
  auto menu = LVMSecondaryMenuViewModel::make<FilesMenu>(action->shareMetadata(), action->liveAgendaDocument(), true, true);
  menu->setPopoverSourceViewId(lvm_sheet::filesRowId(item->id(), action->id()));
  menu->setDelegate(std::weak_ptr<LVMSecondaryMenuDelegate>(weak.lock()));
  popoverMenu_.set(std::make_shared<PopoverMenu>(PopoverMenu::SecondaryMenu{std::move(menu)}, StackContent{StackContent::Root{}}));
}

void LVMAgendaItemSheetViewModel::updatePopoverMenu(const std::vector<ActionRef>& actions) {
  const auto popover = popoverMenu_.value();
  if (!popover) return;
  LVMSecondaryMenuViewModel::AgendaActionsData data;
  for (const auto& action : actions) data.actions.push_back(action->underlyingAction());
  // A files menu takes the files of its action, found by identifier; an
  // action gone or no longer sharing leaves it as it is.
  for (const auto& menu : popover->secondaryMenuStack())
    if (auto files = std::dynamic_pointer_cast<FilesMenu>(menu)) files->dataChangedForDataType(data);
}

void LVMAgendaItemSheetViewModel::secondaryMenuSelectedContextMenuItem(const std::shared_ptr<Menu>& menu,
                                                                       const std::shared_ptr<Item::ContextMenuItem>& entry,
                                                                       const std::shared_ptr<Item>& row) {
  auto files = std::dynamic_pointer_cast<FilesMenu>(menu);
  if (!files) return;
  // The menu stays open; what the option writes comes back through the rows.
  std::make_shared<SheetFilesSlot>(weakAs<Sheet>(), files->popoverSourceViewId())
      ->shareMenuSelectedContextMenuItem(menu, entry, row);
}
