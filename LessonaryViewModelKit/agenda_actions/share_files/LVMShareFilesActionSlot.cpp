/*
 * Carries a teacher's choice in a share menu through to a rebuilt share action. A menu event
 * either acts at once, as reveal and delete do, or asks for a document picker with a context that
 * records the slot, the menu and the kind of update. The pick later comes back with that context,
 * and documentPickerDidPickDocumentsAt uses it to decide how the file list changes. The slot keeps
 * no file list of its own: each operation reads the current action again, edits a copy and hands
 * the whole list to shareSlotBuildShareAction.
 */
#include "LessonaryViewModelKit/agenda_actions/share_files/LVMShareFilesActionSlot.h"

#include <algorithm>

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "MentorixKit/agenda_store/MXKCrossPlatformBookmarkURL.h"
#include "MentorixKit/core/primitives/MXKWorkspacePrimitives.h"

namespace {

using FilesMenu = LVMActionShareSecondaryMenuViewModel;

// The error is dropped here, so callers see only that there is no URL, not why.
std::optional<PFURL> resolvedURL(const MXKAgendaAsset& asset) {
  if (!asset.bookmarkURL()) return std::nullopt;
  PFErrorRef error;
  return asset.bookmarkURL()->URLWithError(&error);
}

// A new asset of the picked file; none when it cannot be bookmarked.
MXKAgendaAssetRef assetOfPickedURL(const PFURL& url) {
  auto bookmark = MXKCrossPlatformBookmarkURL::initWithURL(url);
  if (!bookmark) return nullptr;
  return std::make_shared<MXKAgendaAsset>(bookmark.value());
}

// Two assets that both lack a bookmark do not count as the same.
bool sameBookmark(const MXKAgendaAsset& a, const MXKAgendaAsset& b) {
  return a.bookmarkURL() && b.bookmarkURL() && a.bookmarkURL()->isEqual(*b.bookmarkURL());
}

}  // namespace

void lvm_revealAssetInFilescope(const MXKAgendaAsset& asset) {
  auto url = resolvedURL(asset);
  if (!url) return;
  if (auto workspace = LVM::P()->workspacePrimitives()) workspace->revealURLInFilescope(*url);
}

LVMDocumentPickerViewModel::Options lvm_documentPickerOptionsFor(const LVMDocumentPickerContext& context) {
  LVMDocumentPickerViewModel::Options options;
  // A null result means the context is for a new action, the one case that allows several files.
  const auto* update = std::get_if<LVMUpdateShareActionDocumentPickerContext>(&context);
  if (!update) {
    options.allowsMultipleSelection = true;
    return options;
  }
  // The start directory is set only when the old asset has a cross-platform bookmark; otherwise,
  // and for an append, the option keeps its default.
  if (const auto* inPlace = std::get_if<LVMShareActionUpdateInPlace>(&update->updateType); inPlace && inPlace->asset)
    if (auto bookmark = std::dynamic_pointer_cast<const MXKCrossPlatformBookmarkURL>(inPlace->asset->bookmarkURL()))
      options.directoryURL = bookmark->lastKnownContainingDirectoryURL();
  return options;
}

std::vector<MXKAgendaAssetRef> LVMShareFilesActionSlot::currentShareAssets() const {
  auto metadata = shareMetadata();
  return metadata ? metadata->assets() : std::vector<MXKAgendaAssetRef>{};
}

std::optional<LVMShareActionAssetMetadata> LVMShareFilesActionSlot::shareMetadata() const {
  // The raw pointers come from temporary references that live until this statement ends; the
  // metadata keeps its own copy of the identifier and its own asset references.
  return LVMShareActionAssetMetadata::forAction(shareSlotAction().get(), shareSlotDocument().get());
}

std::shared_ptr<LVMActionShareViewModel> LVMShareFilesActionSlot::makeShareRow() const {
  auto metadata = shareMetadata();
  return metadata ? std::make_shared<LVMActionShareViewModel>(std::move(*metadata)) : nullptr;
}

std::shared_ptr<FilesMenu> LVMShareFilesActionSlot::makeShareMenu(const std::string& sourceViewId) {
  auto metadata = shareMetadata();
  if (!metadata) return nullptr;
  auto menu = LVMSecondaryMenuViewModel::make<FilesMenu>(std::move(metadata), shareSlotDocument(), false, false);
  menu->setDelegate(shareSlotMenuDelegate());
  menu->setPopoverSourceViewId(sourceViewId);
  return menu;
}

void LVMShareFilesActionSlot::beginCreatingShareAction() {
  // The menu starts without metadata because there is no share action yet; it travels in the
  // context so that the pick can name it when dismissing menus.
  auto menu = LVMSecondaryMenuViewModel::make<FilesMenu>(std::nullopt, shareSlotDocument(), false, false);
  menu->setDelegate(shareSlotMenuDelegate());
  shareSlotDisplayDocumentPicker(LVMCreateShareActionDocumentPickerContext{shareSlotSelf(), menu});
}

void LVMShareFilesActionSlot::askToReplace(const MXKAgendaAssetRef& asset, const std::shared_ptr<FilesMenu>& menu) {
  shareSlotDisplayDocumentPicker(
      LVMUpdateShareActionDocumentPickerContext{shareSlotSelf(), menu, LVMShareActionUpdateInPlace{asset}});
}

std::vector<MXKAgendaAssetRef> LVMShareFilesActionSlot::removeAsset(const MXKAgendaAssetRef& asset) {
  auto assets = currentShareAssets();
  // Every equal entry goes, so duplicates are removed together, while null entries stay. `asset`
  // must not be null. Removing the last file passes an empty list to the builder.
  std::erase_if(assets, [&](const MXKAgendaAssetRef& candidate) { return candidate && candidate->isEqual(*asset); });
  shareSlotBuildShareAction(assets);
  return assets;
}

// The menu's type decides the branch. Once an options row is recognised the event counts as
// handled, even if the chosen step could do nothing, so the adopter does not act on it again.
bool LVMShareFilesActionSlot::shareMenuSelectedItem(const MenuRef& menu, const MenuRowRef& row) {
  if (auto optionsMenu = std::dynamic_pointer_cast<LVMActionShareFileOptionsSecondaryMenuViewModel>(menu)) {
    auto option = std::dynamic_pointer_cast<LVMActionShareFileOptionsSecondaryMenuItemViewModel>(row);
    if (!option) return false;
    switch (option->option()) {
      case LVMShareFileOption::edit:
        // The local reference keeps the options menu alive after it is dismissed, so its asset and
        // parent can still be read for the picker.
        shareSlotDismissMenu(optionsMenu);
        askToReplace(optionsMenu->asset(), optionsMenu->parentMenu());
        break;
      case LVMShareFileOption::showInFilescope:
        lvm_revealAssetInFilescope(*optionsMenu->asset());
        break;
      case LVMShareFileOption::delete_: {
        // Taken before the removal, which may replace the slot's action; the identifier is needed
        // below for the files menu.
        auto share = std::dynamic_pointer_cast<const MXKShareAgendaAction>(shareSlotAction());
        if (!share) break;
        auto assets = removeAsset(optionsMenu->asset());
        shareSlotDismissMenu(optionsMenu);
        // The files menu behind shows the files that are left.
        const auto& parent = optionsMenu->parentMenu();
        if (!parent || !shareSlotDocument()) break;
        // The metadata must be set first, since the sections are computed from what the menu then
        // holds.
        parent->setMetadata(LVMShareActionAssetMetadata(share->identifier(), assets, *shareSlotDocument()));
        parent->updateSections(FilesMenu::sections(parent->metadata(), parent->onlyAllowEditsForErrors()));
        break;
      }
    }
    return true;
  }
  auto filesMenu = std::dynamic_pointer_cast<FilesMenu>(menu);
  if (filesMenu && std::dynamic_pointer_cast<LVMActionShareAddFileSecondaryMenuItemViewModel>(row)) {
    shareSlotDisplayDocumentPicker(
        LVMUpdateShareActionDocumentPickerContext{shareSlotSelf(), filesMenu, LVMShareActionUpdateAppend{}});
    return true;
  }
  return false;
}

bool LVMShareFilesActionSlot::shareMenuSelectedContextMenuItem(
    const MenuRef& menu, const std::shared_ptr<LVMSecondaryMenuItemViewModel::ContextMenuItem>& entry, const MenuRowRef& row) {
  auto option = std::dynamic_pointer_cast<LVMActionShareFileOptionsContextMenuItemViewModel>(entry);
  auto fileRow = std::dynamic_pointer_cast<LVMActionShareSecondaryMenuItemViewModel>(row);
  auto filesMenu = std::dynamic_pointer_cast<FilesMenu>(menu);
  // All three casts must succeed before anything is done; otherwise the event is left to the
  // adopter.
  if (!option || !fileRow || !filesMenu) return false;
  switch (option->option()) {
    case LVMShareFileOption::edit: askToReplace(fileRow->asset(), filesMenu); break;
    case LVMShareFileOption::showInFilescope: lvm_revealAssetInFilescope(*fileRow->asset()); break;
    case LVMShareFileOption::delete_:
      if (std::dynamic_pointer_cast<const MXKShareAgendaAction>(shareSlotAction())) removeAsset(fileRow->asset());
      break;
  }
  return true;
}

bool LVMShareFilesActionSlot::shareMenuSelectedMenuButton(const MenuRef& menu, const MenuRowRef& row) {
  auto fileRow = std::dynamic_pointer_cast<LVMActionShareSecondaryMenuItemViewModel>(row);
  auto filesMenu = std::dynamic_pointer_cast<FilesMenu>(menu);
  if (!fileRow || !filesMenu) return false;
  // The desktop offers the options through the row's context menu.
  if (lvm_isDeskonKestrix()) return true;
  auto options = LVMSecondaryMenuViewModel::make<LVMActionShareFileOptionsSecondaryMenuViewModel>(
      fileRow->asset(), fileRow->liveAsset(), filesMenu);
  options->setDelegate(shareSlotMenuDelegate());
  // The options menu is anchored inside the files menu, at the row whose button was pressed, by
  // that row's identifier.
  options->setPopoverSourceViewLocation(LVMSecondaryMenuViewModel::SecondaryMenuLocation{filesMenu});
  options->setPopoverSourceViewId(fileRow->id().UUIDString());
  shareSlotDisplayMenu(options);
  return true;
}

void LVMShareFilesActionSlot::documentPickerDidPickDocumentsAt(const std::vector<PFURL>& urls,
                                                               const LVMDocumentPickerContext& context) {
  if (const auto* create = std::get_if<LVMCreateShareActionDocumentPickerContext>(&context)) {
    // The menus close before the action is built. The picks keep their order, and if none can be
    // bookmarked the builder still gets an empty list.
    shareSlotDismissAllMenus(create->shareFileMenu);
    std::vector<MXKAgendaAssetRef> assets;
    for (const auto& url : urls)
      if (auto asset = assetOfPickedURL(url)) assets.push_back(std::move(asset));
    shareSlotBuildShareAction(std::move(assets));
    return;
  }
  // The action is checked again because it may have changed kind while the picker was open; the
  // empty test protects the front() call below.
  if (!std::dynamic_pointer_cast<const MXKShareAgendaAction>(shareSlotAction()) || urls.empty()) return;
  auto assets = currentShareAssets();
  const PFURL& picked = urls.front();
  // The variant has just two alternatives and the other has returned above, so this get cannot
  // throw.
  const auto& update = std::get<LVMUpdateShareActionDocumentPickerContext>(context);
  if (const auto* inPlace = std::get_if<LVMShareActionUpdateInPlace>(&update.updateType)) {
    auto fresh = assetOfPickedURL(picked);
    if (!fresh || !inPlace->asset) return;
    // This also covers picking the very file that is being replaced: its bookmark is equal, so
    // nothing is rebuilt.
    if (std::any_of(assets.begin(), assets.end(), [&](const auto& asset) { return asset && sameBookmark(*asset, *fresh); }))
      return;
    auto position = std::find_if(assets.begin(), assets.end(),
                                 [&](const auto& asset) { return asset && asset->isEqual(*inPlace->asset); });
    // The context's asset was captured when the picker was requested, so the list may no longer
    // hold an equal one; the files behind the bookmarks are compared instead. Without a URL for
    // the old asset the search is skipped, because two empty optionals compare equal and would
    // select the first unresolvable file.
    if (position == assets.end()) {
      // Two files that cannot be found are not known to be the same file.
      if (auto oldURL = resolvedURL(*inPlace->asset))
        position = std::find_if(assets.begin(), assets.end(),
                                [&](const auto& asset) { return asset && resolvedURL(*asset) == oldURL; });
    }
    // The old file is no longer attached, so the pick is dropped rather than appended.
    if (position == assets.end()) return;
    *position = std::move(fresh);
    shareSlotBuildShareAction(std::move(assets));
    return;
  }
  // An unchanged list is not written: it would only leave an undo step
  // that does nothing.
  auto fresh = assetOfPickedURL(picked);
  if (!fresh) return;
  // Wrapping the picked URL in an optional makes an asset that does not resolve compare unequal.
  // With files A and B attached, picking B stops here, while picking C gives A, B, C.
  const bool attached = std::any_of(assets.begin(), assets.end(), [&](const auto& asset) {
    return asset && resolvedURL(*asset) == std::optional<PFURL>(picked);
  });
  if (attached) return;
  assets.push_back(std::move(fresh));
  shareSlotBuildShareAction(std::move(assets));
}
