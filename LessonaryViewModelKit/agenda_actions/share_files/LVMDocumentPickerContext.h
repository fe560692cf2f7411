#pragma once
// Why the editor shows a document picker on behalf of a share-files action,
// and whom the picked files go to: a new share action made of every picked
// file, or one file of an existing share action replaced in place or added.
// The action slot named here (LVMShareFilesActionSlot, which the agenda
// action view model adopts) receives the pick from the editor container
// with the same context. Main thread.

#include <memory>
#include <variant>

#include "MentorixKit/agenda_model/MXKAgendaAsset.h"

class LVMActionShareSecondaryMenuViewModel;
class LVMSecondaryMenuViewModel;
class LVMShareFilesActionSlot;

// The picked files become a new share action of the slot.
struct LVMCreateShareActionDocumentPickerContext {
  std::shared_ptr<LVMShareFilesActionSlot> actionViewModel;
  std::shared_ptr<LVMSecondaryMenuViewModel> shareFileMenu;
};

// The picked file replaces `asset` in the action's list (inPlace), or is
// added at its end (append).
struct LVMShareActionUpdateInPlace {
  MXKAgendaAssetRef asset;
};
struct LVMShareActionUpdateAppend {};
using LVMShareActionUpdateType = std::variant<LVMShareActionUpdateInPlace, LVMShareActionUpdateAppend>;

struct LVMUpdateShareActionDocumentPickerContext {
  std::shared_ptr<LVMShareFilesActionSlot> actionViewModel;
  std::shared_ptr<LVMActionShareSecondaryMenuViewModel> shareFileMenu;
  LVMShareActionUpdateType updateType;
};

using LVMDocumentPickerContext =
    std::variant<LVMCreateShareActionDocumentPickerContext, LVMUpdateShareActionDocumentPickerContext>;

// The slot a context names.
inline const std::shared_ptr<LVMShareFilesActionSlot>& lvm_actionSlotOf(const LVMDocumentPickerContext& context) {
  return std::visit([](const auto& payload) -> const std::shared_ptr<LVMShareFilesActionSlot>& {
    return payload.actionViewModel;
  }, context);
}
