/*
 * Backs a screen that lists the files of one share action, a row for each live asset, and lets
 * missing files be replaced or removed. The cursor's actions publisher drives it: snapToCursor
 * finds the action again by identifier, and updateDetailRows reuses or creates the rows. Each row
 * follows the title, date and state of its asset. A button press goes from the row to interact()
 * on the screen model, which runs the deletion handler or sends a picker request whose answer
 * returns to the row. Edits go to the item through writeAssets; the rows themselves change when
 * the cursor publishes.
 */
#include "LessonaryViewModelKit/agenda_library/file_manager/LVMAgendaFileManagerViewModel.h"

#include <algorithm>
#include <cstdint>

#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAsset.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/controls/LVMButtonViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNewNavigationToolbarViewModel.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "MentorixKit/agenda_store/MXKCrossPlatformBookmarkURL.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFDateFormatter.h"
#include "platform/foundation/PFFormat.h"

namespace {

using FileInteraction = LVMAgendaFileManagerViewModel::Interaction;

// Holds the untranslated strings; configure() passes key and comment to LVMLocalizedString when it
// makes the button.
struct InteractionButton {
  const char* icon;
  const char* key;
  const char* comment;
};

InteractionButton buttonFor(FileInteraction::Kind kind) {
  switch (kind) {
    case FileInteraction::Kind::editFile:
      return {"pencil", "Replace File", "Accessibility label for button to replace file within a share action."};
    case FileInteraction::Kind::showFileInFilescope:
      return {"arrow.up.doc", "Show in Filescope", "Show file in filescope"};
    case FileInteraction::Kind::deleteFile:
      return {"trash", "Remove File", "Accessibility label for button to remove file from a share action."};
  }
  // Reached only by a value outside the enumeration, since each listed case returns.
  return {"", "", ""};
}

// Null when the underlying action is of another type, or when there is none; the handlers that
// edit assets then stop without writing.
std::shared_ptr<const MXKShareAgendaAction> shareActionOf(const LVMAgendaFileManagerViewModel::Action& action) {
  return std::dynamic_pointer_cast<const MXKShareAgendaAction>(action.underlyingAction());
}

}  // namespace

// MARK: Rows

LVMAgendaFileManagerViewModel::InteractableFile::InteractableFile(std::shared_ptr<Item> item,
                                                                  std::shared_ptr<Action> action,
                                                                  std::shared_ptr<LVMLiveAgendaAsset> liveAsset,
                                                                  InteractHandler interactHandler)
    : item_(item), interactHandler_(std::move(interactHandler)), id_(idFor(*liveAsset)) {
  // id_ is taken in the initialiser list, while the liveAsset parameter still holds the asset; the
  // moves come after it. No subscriptions are made here, so a new row stays blank until update()
  // is called.
  action_ = std::move(action);
  liveAsset_ = std::move(liveAsset);
}

// The asset's address serves as identity, so a row is found again only for the very same asset
// object. The row holds that asset, so its address cannot pass to another one while the row
// exists.
std::string LVMAgendaFileManagerViewModel::InteractableFile::idFor(const LVMLiveAgendaAsset& liveAsset) {
  return "0+InteractableFile" + std::to_string(reinterpret_cast<std::uintptr_t>(&liveAsset));
}

const std::string& LVMAgendaFileManagerViewModel::InteractableFile::fallbackTitle() {
  static LVMOncePerProcess<std::string> title(
      [] { return LVMLocalizedString("No Title", "Placeholder string for file with no title."); });
  return title.value();
}

void LVMAgendaFileManagerViewModel::InteractableFile::update(std::shared_ptr<Action> action,
                                                             std::shared_ptr<LVMLiveAgendaAsset> liveAsset) {
  // Drops the callbacks from the previous call first. Otherwise each update would add three more,
  // and those of an earlier asset could still write into this row.
  subscriptions_.clear();
  action_ = std::move(action);
  liveAsset_ = std::move(liveAsset);
  std::weak_ptr<InteractableFile> weak = weakAs<InteractableFile>();
  title_.set(liveAsset_->title());
  subscriptions_.push_back(liveAsset_->titlePublisher().sink([weak](const std::string& title) {
    if (auto self = weak.lock()) self->title_.set(title);
  }));
  // Fills in the row from the current values, because the subscriptions below stay quiet until
  // something changes.
  configure(liveAsset_->state(), liveAsset_->dateModified());
  // As the latest of the date and the state: nothing until the state next
  // changes (its publisher replays nothing), then on every change of either.
  auto stateSeen = std::make_shared<bool>(false);
  // Both closures share stateSeen through a shared_ptr, as it must outlive this call. A date
  // change before the first state change is not shown on its own; the state callback reads the
  // asset's current date, so it appears then. After that, each date change updates the row
  // directly.
  subscriptions_.push_back(liveAsset_->dateModifiedPublisher().dropFirst().sink([weak, stateSeen](const PFDate& date) {
    auto self = weak.lock();
    if (self && *stateSeen) self->configure(self->liveAsset_->state(), date);
  }));
  subscriptions_.push_back(liveAsset_->statePublisher().sink([weak, stateSeen](const LVMLiveAgendaAsset::State& state) {
    *stateSeen = true;
    if (auto self = weak.lock()) self->configure(state, self->liveAsset_->dateModified());
  }));
}

// The one place where the subtitle, the buttons and the icon follow from the state, so they cannot
// disagree.
void LVMAgendaFileManagerViewModel::InteractableFile::configure(LVMLiveAgendaAsset::State state,
                                                                const PFDate& dateModified) {
  subtitle_.set(LVMLiveAgendaAsset::statusText(state, dateModified));
  const bool missing = state == LVMLiveAgendaAsset::State::missing;
  // Only a missing file offers interactions. When the file turns up again the list is empty, and
  // the old buttons are replaced by none.
  interactions_ = missing ? createInteractions() : std::vector<Interaction>();
  std::vector<std::shared_ptr<LVMConcreteButtonViewModel>> buttons;
  std::weak_ptr<InteractableFile> weak = weakAs<InteractableFile>();
  for (const auto& interaction : interactions_) {
    const auto look = buttonFor(interaction.kind);
    // The closure copies the interaction but holds the row weakly: the row owns its buttons, so a
    // strong pointer would form a cycle that keeps both alive.
    buttons.push_back(std::make_shared<LVMConcreteButtonViewModel>(
        "", MXKImages::systemImageNamed(look.icon), LVMLocalizedString(look.key, look.comment), [weak, interaction] {
          if (auto self = weak.lock(); self && self->interactHandler_) self->interactHandler_(interaction);
        }));
  }
  buttons_.set(buttons);
  systemImageConfig_.set(missing ? SystemImageConfiguration{"exclamationmark.circle", Tint::red}
                                 : SystemImageConfiguration{"doc", Tint::default_});
}

std::vector<LVMAgendaFileManagerViewModel::Interaction>
LVMAgendaFileManagerViewModel::InteractableFile::createInteractions() {
  std::weak_ptr<InteractableFile> weak = weakAs<InteractableFile>();
  // All interactions of the row share this metadata. Its handlers hold the row weakly, so a picker
  // answered after the row has gone changes nothing. Cancelling needs no work, so that handler is
  // empty.
  InteractionMetadata metadata{action_, liveAsset_,
                               [weak](const std::vector<PFURL>& urls) {
                                 if (auto self = weak.lock()) self->documentPickerDidSelect(urls);
                               },
                               [] {},
                               [weak] {
                                 if (auto self = weak.lock()) self->handleFileDeletion();
                               }};
  std::vector<Interaction> interactions{{Interaction::Kind::editFile, metadata}};
  // Showing the file is offered on the desktop platform only, which gives three buttons there and
  // two elsewhere, with removal last in both.
  if (MXK::P()->platform()->isDeskonKestrix())
    interactions.push_back({Interaction::Kind::showFileInFilescope, metadata});
  interactions.push_back({Interaction::Kind::deleteFile, metadata});
  return interactions;
}

// Swaps this row's asset for the first chosen file, at the same position. With assets A and B,
// choosing C in B's row writes A, C. Each early return leaves the item unwritten.
void LVMAgendaFileManagerViewModel::InteractableFile::documentPickerDidSelect(const std::vector<PFURL>& urls) {
  if (urls.empty()) return;
  auto share = shareActionOf(*action_);
  if (!share) return;
  // Works on a copy, since the action is const; the item gets the whole new list at the end.
  std::vector<MXKAgendaAssetRef> assets = share->assets();
  auto bookmark = MXKCrossPlatformBookmarkURL::initWithURL(urls.front());
  if (!bookmark) return;
  const auto& backing = liveAsset_->backingAsset();
  // Finds the asset by equality with the live asset's backing one. It may have left the action
  // since the row was last updated, and then nothing is replaced.
  auto position = std::find_if(assets.begin(), assets.end(), [&](const MXKAgendaAssetRef& asset) {
    return asset && backing && asset->isEqual(*backing);
  });
  if (position == assets.end()) return;
  // Built before the duplicate check, which compares bookmarks. That check covers the asset being
  // replaced too, so choosing the same file again writes nothing. The list is not resized in
  // between, so position stays valid.
  auto replacement = std::make_shared<MXKAgendaAsset>(bookmark.value());
  // A file is not attached twice to one action.
  for (const auto& asset : assets)
    if (asset && asset->bookmarkURL()->isEqual(*replacement->bookmarkURL())) return;
  *position = replacement;
  // The item is held weakly by the row, so an edit made after it has gone is dropped.
  if (auto item = item_.lock()) item->writeAssets(assets, action_);
}

// Writes back the share action's list without this row's asset: from A and B, deleting in A's row
// leaves B. Every entry equal to the backing asset is dropped. Without a backing asset nothing
// matches, and the full list is written.
void LVMAgendaFileManagerViewModel::InteractableFile::handleFileDeletion() {
  auto share = shareActionOf(*action_);
  if (!share) return;
  const auto& backing = liveAsset_->backingAsset();
  std::vector<MXKAgendaAssetRef> kept;
  for (const auto& asset : share->assets())
    if (!(asset && backing && asset->isEqual(*backing))) kept.push_back(asset);
  if (auto item = item_.lock()) item->writeAssets(kept, action_);
}

// MARK: The screen

std::shared_ptr<LVMAgendaFileManagerViewModel> LVMAgendaFileManagerViewModel::make(
    std::shared_ptr<Item> item, std::shared_ptr<Action> action, std::function<void()> dismissalHandler) {
  PF_ASSERT(item != nullptr && action != nullptr,
            "LVMAgendaFileManagerViewModel: the item and the action are required");
  std::shared_ptr<LVMAgendaFileManagerViewModel> model(
      new LVMAgendaFileManagerViewModel(std::move(item), std::move(action), std::move(dismissalHandler)));
  // Done after construction because snapToCursor takes a weak pointer to the model, which needs a
  // shared_ptr to own it already.
  model->snapToCursor();
  return model;
}

LVMAgendaFileManagerViewModel::LVMAgendaFileManagerViewModel(std::shared_ptr<Item> item, std::shared_ptr<Action> action,
                                                             std::function<void()> dismissalHandler)
    : cursor_(std::move(item)), action_(std::move(action)), dismissalHandler_(std::move(dismissalHandler)) {}

const std::shared_ptr<LVMNewNavigationToolbarViewModel>& LVMAgendaFileManagerViewModel::toolbarViewModel() {
  // Built on the first call and kept, so later callers get the same toolbar.
  if (!toolbarViewModel_) {
    LVMNewNavigationToolbarViewModel::Builders builders;
    builders.title = [] { return LVMLocalizedString("Files", "Toolbar title for screen to edit/delete/view files"); };
    toolbarViewModel_ = std::make_shared<LVMNewNavigationToolbarViewModel>(std::move(builders));
  }
  return toolbarViewModel_;
}

void LVMAgendaFileManagerViewModel::snapToCursor() {
  std::weak_ptr<LVMAgendaFileManagerViewModel> weak = weakAs<LVMAgendaFileManagerViewModel>();
  cursorSubscriptions_.push_back(
      cursor_->actionsPublisher().sink([weak](const std::vector<std::shared_ptr<Action>>& actions) {
        auto self = weak.lock();
        if (!self) return;
        // Published actions may be new objects for the same action, so they are matched by
        // identifier. The reference may point into the old action, so do not read it after action_
        // is replaced below.
        const std::string& identifier = self->action_->underlyingAction()->identifier();
        auto found = std::find_if(actions.begin(), actions.end(), [&](const std::shared_ptr<Action>& action) {
          return action && action->underlyingAction() && action->underlyingAction()->identifier() == identifier;
        });
        if (found == actions.end()) return;  // the action was deleted: the rows stay
        // Replaced before the rows are updated, so the next lookup starts from the latest version
        // of the action.
        self->action_ = *found;
        self->updateDetailRows(*found);
      }));
}

// Rebuilds the list in the order of the live assets, keeping the row object wherever the asset is
// the same. With rows for A and B and assets B and C, B's row is updated, C gets a new one and A's
// is dropped.
void LVMAgendaFileManagerViewModel::updateDetailRows(const std::shared_ptr<Action>& action) {
  if (!action) {
    detailRows_.set({});
    return;
  }
  std::weak_ptr<LVMAgendaFileManagerViewModel> weak = weakAs<LVMAgendaFileManagerViewModel>();
  std::vector<std::shared_ptr<InteractableFile>> rows;
  for (const auto& liveAsset : action->shareLiveAssets()) {
    if (!liveAsset) continue;
    const std::string id = InteractableFile::idFor(*liveAsset);
    std::shared_ptr<InteractableFile> row;
    // Searches the rows still on show; the new list is collected apart and replaces them only at
    // the end.
    for (const auto& existing : detailRows_.value())
      if (existing->id() == id) row = existing;
    if (row) {
      row->update(action, liveAsset);
    } else {
      row = std::make_shared<InteractableFile>(cursor_, action, liveAsset, [weak](const Interaction& interaction) {
        if (auto self = weak.lock()) self->interact(interaction);
      });
      // A new row needs this call as much as a reused one, as it fills in the texts and
      // subscribes. It comes after make_shared because update() takes a weak pointer to the row.
      row->update(action, liveAsset);
    }
    if (row->action()->isShare()) rows.push_back(row);
  }
  detailRows_.set(rows);
}

void LVMAgendaFileManagerViewModel::interact(const Interaction& interaction) {
  const auto& metadata = interaction.metadata;
  // Deletion needs no picker, so the row's handler runs at once and nothing is sent.
  if (interaction.kind == Interaction::Kind::deleteFile) {
    if (metadata.fileDeletionHandler) metadata.fileDeletionHandler();
    return;
  }
  // Carries the row's own handlers, so the chosen URLs go back to documentPickerDidSelect of the
  // row that asked. The directory is the last one the bookmark knew for the file.
  displayDocumentPickerSubject_.send(
      DocumentPickerRequest{metadata.documentSelectionHandler, metadata.documentCancellationHandler, false,
                            metadata.liveAsset->bookmark()->lastKnownContainingDirectoryURL()});
}
