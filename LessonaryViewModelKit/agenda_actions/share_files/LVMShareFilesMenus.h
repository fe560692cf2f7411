#pragma once
// What the inspector shows of a share-files action: its row ("Files" and a
// count, or a red mark while a file is missing), the files menu (one row per
// file bound to its live asset, an "Add File" row, the "No Files"
// placeholder) and the options of one file (Replace, Show in the file
// browser, Remove), as a popover on the tablet and as the file row's context
// menu on the desktop. The desktop flag is read at each decision. The slot
// that owns the action carries out the choices (LVMShareFilesActionSlot).
// Repair-only menus (the item sheet of a running agenda) offer no add row
// and options only on missing files. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/rows/LVMNavigableDetailViewModel.h"
#include "LessonaryViewModelKit/agenda_actions/share_files/LVMShareActionAssetMetadata.h"
#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAsset.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuViewModel.h"
#include "platform/publish/AnyCancellable.h"

class LVMLiveAgendaDocument;

// The inspector row of a share action.
class LVMActionShareViewModel : public LVMNavigableDetailViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  explicit LVMActionShareViewModel(LVMShareActionAssetMetadata metadata);
  const LVMShareActionAssetMetadata& metadata() const { return metadata_; }

 private:
  LVMShareActionAssetMetadata metadata_;
};

// What can be done with one file, in menu order.
enum class LVMShareFileOption { edit, showInFilescope, delete_ };
// "Replace…", "Show in Filescope" (desktop) or "Show in Stowly", "Remove".
std::string lvm_shareFileOptionMenuText(LVMShareFileOption option);
// "Replace", the same show text, "Remove".
std::string lvm_shareFileOptionContextMenuText(LVMShareFileOption option);

class LVMActionShareFileOptionsContextMenuItemViewModel : public LVMSecondaryMenuItemViewModel::ContextMenuItem {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  explicit LVMActionShareFileOptionsContextMenuItemViewModel(LVMShareFileOption option)
      : ContextMenuItem(lvm_shareFileOptionContextMenuText(option)), option_(option) {}
  LVMShareFileOption option() const { return option_; }

 private:
  LVMShareFileOption option_;
};

// One file of the files menu. Bound to its live asset at creation, it
// re-renders on every change of the file's title, date, state or icon.
class LVMActionShareSecondaryMenuItemViewModel : public LVMSecondaryMenuItemViewModel {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  struct FileMetadata {
    std::string title;
    PFDate dateModified;
    std::shared_ptr<MXKImage> icon;
  };
  struct File {
    FileMetadata metadata;
  };
  // The file's last known title.
  struct Error {
    std::string title;
  };
  // Not yet known to be there or missing: the title the bookmark remembers.
  struct Resolving {
    std::string title;
  };
  struct NotSubscribed {};
  using State = std::variant<File, Error, Resolving, NotSubscribed>;

  // Unbound: bind with updateWith() once the row is held.
  LVMActionShareSecondaryMenuItemViewModel(MXKAgendaAssetRef asset, std::shared_ptr<LVMLiveAgendaAsset> liveAsset,
                                           bool onlyAllowEditsForErrors);

  const MXKAgendaAssetRef& asset() const { return asset_; }
  const std::shared_ptr<LVMLiveAgendaAsset>& liveAsset() const { return liveAsset_; }
  bool onlyAllowEditsForErrors() const { return onlyAllowEditsForErrors_; }
  const State& state() const { return state_; }

  // Binds the row to `liveAsset` (dropping the old binding) and renders it.
  void updateWith(std::shared_ptr<LVMLiveAgendaAsset> liveAsset);

 private:
  void updateState(const std::string& title, const PFDate& dateModified, LVMLiveAgendaAsset::State state,
                   const std::shared_ptr<MXKImage>& icon);
  void reloadState();

  std::vector<pub::AnyCancellable> subscriptions_;
  MXKAgendaAssetRef asset_;
  std::shared_ptr<LVMLiveAgendaAsset> liveAsset_;
  bool onlyAllowEditsForErrors_;
  State state_ = NotSubscribed{};
};

// The "Add File" row.
class LVMActionShareAddFileSecondaryMenuItemViewModel : public LVMSecondaryMenuItemViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  LVMActionShareAddFileSecondaryMenuItemViewModel();
};

// The files menu. Made with LVMSecondaryMenuViewModel::make<...>().
class LVMActionShareSecondaryMenuViewModel : public LVMSecondaryMenuViewModel {
  LVM_NO_OBSERVABLE_KEYS("a view follows the publishers of its base");

 public:
  using Metadata = LVMShareActionAssetMetadata;

  // No metadata: a share action that does not exist yet.
  LVMActionShareSecondaryMenuViewModel(std::optional<Metadata> metadata,
                                       std::shared_ptr<LVMLiveAgendaDocument> agendaDocument,
                                       bool onlyAllowEditsForErrors, bool shouldAutoSize);

  // The rows of the files, then (tablet, not repair-only) the add row.
  static Sections sections(const std::optional<Metadata>& metadata, bool onlyAllowEditsForErrors);

  const std::optional<Metadata>& metadata() const { return metadata_; }
  void setMetadata(std::optional<Metadata> metadata) { metadata_ = std::move(metadata); }
  const std::shared_ptr<LVMLiveAgendaDocument>& agendaDocument() const { return agendaDocument_; }
  bool onlyAllowEditsForErrors() const { return onlyAllowEditsForErrors_; }

  // The item or its actions changed: the rows follow the share action of
  // the same identifier; an action gone or no longer sharing changes nothing.
  void dataChangedForDataType(const MenuDataType& dataType) override;
  // The editor made new action slots: the slot of this menu's action becomes
  // its delegate; an action it does not find leaves the delegate as it is.
  void refreshDelegatesWithContext(const DelegateRefreshContext& context) override;

 private:
  std::optional<Metadata> metadata_;
  std::shared_ptr<LVMLiveAgendaDocument> agendaDocument_;
  bool onlyAllowEditsForErrors_;
};

class LVMActionShareFileOptionsSecondaryMenuItemViewModel : public LVMSecondaryMenuItemViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  explicit LVMActionShareFileOptionsSecondaryMenuItemViewModel(LVMShareFileOption option);
  LVMShareFileOption option() const { return option_; }

 private:
  LVMShareFileOption option_;
};

// The tablet's popover of one file's options; it reads the file's state
// once. Made with LVMSecondaryMenuViewModel::make<...>().
class LVMActionShareFileOptionsSecondaryMenuViewModel : public LVMSecondaryMenuViewModel {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  LVMActionShareFileOptionsSecondaryMenuViewModel(MXKAgendaAssetRef asset,
                                                  const std::shared_ptr<LVMLiveAgendaAsset>& liveAsset,
                                                  std::shared_ptr<LVMActionShareSecondaryMenuViewModel> parentMenu);
  const MXKAgendaAssetRef& asset() const { return asset_; }
  const std::shared_ptr<LVMActionShareSecondaryMenuViewModel>& parentMenu() const { return parentMenu_; }

 private:
  // The options follow the file's state (a missing file cannot be shown).
  pub::AnyCancellable stateSubscription_;
  MXKAgendaAssetRef asset_;
  std::shared_ptr<LVMActionShareSecondaryMenuViewModel> parentMenu_;
};
