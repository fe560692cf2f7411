#pragma once
// What an action slot of the inspector does with share-files actions: it
// makes the files row and menus from its current action, carries out the
// choices made in them (replace, reveal, remove, add), asks for document
// pickers and turns picked documents into the files of a share action.
// The agenda action view model adopts it and answers the few questions
// below (its action and document, how to build an action, how to show and
// dismiss menus and pickers); everything else is done here. No outcome is
// reported as an error: a step that cannot be done does nothing. Main thread.
//
// Picked files: creating a share action skips the files that cannot be
// bookmarked. Replacing uses the first picked file only; it does nothing
// when that file is attached already (equal bookmarks) and replaces the
// first file equal to the old one or, failing that, the first whose bookmark
// resolves to the old one's file; a file that does not resolve matches
// nothing. Adding uses the first picked file and appends it unless it cannot
// be bookmarked or a file of the action resolves to it; an unchanged list
// is not written.

#include <memory>
#include <optional>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/share_files/LVMDocumentPickerContext.h"
#include "LessonaryViewModelKit/agenda_actions/share_files/LVMShareFilesMenus.h"
#include "LessonaryViewModelKit/agenda_library/requests/LVMDocumentPickerViewModel.h"
#include "MentorixKit/agenda_model/MXKAgendaAction.h"
#include "platform/foundation/PFURL.h"

class LVMShareFilesActionSlot {
 public:
  using MenuRef = std::shared_ptr<LVMSecondaryMenuViewModel>;
  using MenuRowRef = std::shared_ptr<LVMSecondaryMenuItemViewModel>;
  virtual ~LVMShareFilesActionSlot() = default;

  // What the adopter answers.
  virtual MXKAgendaActionRef shareSlotAction() const = 0;
  virtual std::shared_ptr<LVMLiveAgendaDocument> shareSlotDocument() const = 0;
  // Builds a share action with these files (the slot's own rules: a new
  // action, or the current one rebuilt with its identifier and group).
  virtual void shareSlotBuildShareAction(std::vector<MXKAgendaAssetRef> assets) = 0;
  virtual void shareSlotDisplayDocumentPicker(const LVMDocumentPickerContext& context) = 0;
  virtual void shareSlotDisplayMenu(const MenuRef& menu) = 0;
  virtual void shareSlotDismissMenu(const MenuRef& menu) = 0;
  virtual void shareSlotDismissAllMenus(const MenuRef& currentMenu) = 0;
  // The delegate every menu made here gets, and the slot as it is held.
  virtual std::weak_ptr<LVMSecondaryMenuDelegate> shareSlotMenuDelegate() = 0;
  virtual std::shared_ptr<LVMShareFilesActionSlot> shareSlotSelf() = 0;

  // The files of the current share action; none for other actions.
  std::optional<LVMShareActionAssetMetadata> shareMetadata() const;
  // The inspector row; none unless the action shares files.
  std::shared_ptr<LVMActionShareViewModel> makeShareRow() const;
  // The files menu the files row opens (none unless the action shares files),
  // anchored at `sourceViewId`.
  std::shared_ptr<LVMActionShareSecondaryMenuViewModel> makeShareMenu(const std::string& sourceViewId);
  // The share kind was chosen: an empty files menu is prepared and a picker
  // for a new share action asked for; the menu is not shown.
  void beginCreatingShareAction();

  // The menu events of the share menus; false when the event is not one of
  // theirs (the adopter then handles it).
  bool shareMenuSelectedItem(const MenuRef& menu, const MenuRowRef& row);
  bool shareMenuSelectedContextMenuItem(const MenuRef& menu,
                                        const std::shared_ptr<LVMSecondaryMenuItemViewModel::ContextMenuItem>& entry,
                                        const MenuRowRef& row);
  bool shareMenuSelectedMenuButton(const MenuRef& menu, const MenuRowRef& row);

  // The editor container hands back what the teacher picked for `context`.
  virtual void documentPickerDidPickDocumentsAt(const std::vector<PFURL>& urls, const LVMDocumentPickerContext& context);

 private:
  std::vector<MXKAgendaAssetRef> currentShareAssets() const;
  // Builds the action without `asset`; the files left.
  std::vector<MXKAgendaAssetRef> removeAsset(const MXKAgendaAssetRef& asset);
  void askToReplace(const MXKAgendaAssetRef& asset, const std::shared_ptr<LVMActionShareSecondaryMenuViewModel>& menu);
};

// How the picker for `context` opens: several files for a new action; one
// file for an update, a replacement starting where the old file was last seen.
LVMDocumentPickerViewModel::Options lvm_documentPickerOptionsFor(const LVMDocumentPickerContext& context);

// Where the teacher's file browser shows `asset`'s file; nothing when the
// bookmark does not resolve.
void lvm_revealAssetInFilescope(const MXKAgendaAsset& asset);
