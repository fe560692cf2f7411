/*
 * Sends undo and redo to the source pushed last and builds the two-row popover for the same
 * commands. The stack's four commands look just at the last entry and never fall through to one
 * below. Text fields join through lvm_undoable, whose adapters are matched on pop by the manager
 * they wrap. The popover does not watch the stack: its rows change when updateEnablement is called
 * with a source.
 */
#include "LessonaryViewModelKit/agenda_editor/undo/LVMAgendaEditorUndoStack.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSectionViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFUndoManager.h"

namespace {

LVM_LOCALIZED_TABLE("Localizable", {{"Undo", "Undo"}, {"Redo", "Redo"}});

// Keeps nothing but the manager, so two adapters of one manager are interchangeable; isSameSource
// relies on this.
class LVMUndoManagerSource : public LVMUndoable {
 public:
  explicit LVMUndoManagerSource(std::shared_ptr<PFUndoManager> undoManager) : undoManager_(std::move(undoManager)) {}
  bool canUndo() override { return undoManager_->canUndo(); }
  bool canRedo() override { return undoManager_->canRedo(); }
  void undo() override { undoManager_->undo(); }
  void redo() override { undoManager_->redo(); }
  const PFUndoManager* undoManager() const { return undoManager_.get(); }

 private:
  std::shared_ptr<PFUndoManager> undoManager_;
};

LVMSecondaryMenuViewModel::Options menuOptions(const std::shared_ptr<LVMUndoRedoMenuItemViewModel>& undoItem,
                                               const std::shared_ptr<LVMUndoRedoMenuItemViewModel>& redoItem) {
  LVMSecondaryMenuViewModel::Options options;
  // The section shares these row objects with the menu's own members, which is why
  // updateEnablement can change the rows already on show.
  options.sections = {std::make_shared<LVMSecondaryMenuSectionViewModel>(
      std::nullopt, LVMSecondaryMenuSectionViewModel::Items{undoItem, redoItem})};
  options.type = LVMSecondaryMenuViewModel::SecondaryMenuType::popover;
  options.style = LVMSecondaryMenuViewModel::Style::plain;
  options.disableScrollIfContentFitsPopover = true;
  return options;
}

LVMSecondaryMenuItemViewModel::Options rowOptions(const std::string& title, bool enabled) {
  LVMSecondaryMenuItemViewModel::Options options;
  options.description = title;
  options.textAlignment = LVMSecondaryMenuItemViewModel::TextAlignment::center;
  options.isEnabled = enabled;
  return options;
}

}  // namespace

std::shared_ptr<LVMUndoable> lvm_undoable(std::shared_ptr<PFUndoManager> undoManager) {
  PF_PARAMETER_ASSERT(undoManager != nullptr);
  return std::make_shared<LVMUndoManagerSource>(std::move(undoManager));
}

void LVMAgendaEditorUndoStack::push(std::shared_ptr<LVMUndoable> undoable) {
  PF_PARAMETER_ASSERT(undoable != nullptr);
  undoables_.push_back(std::move(undoable));
}

namespace {
// A null or a different kind of source fails the cast and so matches by identity alone.
bool isSameSource(const std::shared_ptr<LVMUndoable>& entry, const std::shared_ptr<LVMUndoable>& asking) {
  if (entry == asking) return true;
  // Each read of lvm_undoable() is a new adapter of the same manager.
  const auto* a = dynamic_cast<const LVMUndoManagerSource*>(entry.get());
  const auto* b = dynamic_cast<const LVMUndoManagerSource*>(asking.get());
  return a && b && a->undoManager() == b->undoManager();
}
}  // namespace

// From [document, A, B], popping A leaves [document, B], while popping an unknown source leaves
// [document, A].
void LVMAgendaEditorUndoStack::pop(const std::shared_ptr<LVMUndoable>& undoable) {
  // Also keeps size() - 1 below from wrapping round on an empty stack.
  if (undoables_.size() <= 1) return;
  // Goes from the top down to 1, so the bottom entry is not even compared and the unsigned index
  // cannot pass below zero.
  for (std::size_t index = undoables_.size() - 1; index >= 1; --index) {
    if (isSameSource(undoables_[index], undoable)) {
      undoables_.erase(undoables_.begin() + static_cast<std::ptrdiff_t>(index));
      return;
    }
  }
  undoables_.pop_back();
}

// False when the top source has nothing to undo, even if one beneath it has.
bool LVMAgendaEditorUndoStack::canUndo() { return !undoables_.empty() && undoables_.back()->canUndo(); }

bool LVMAgendaEditorUndoStack::canRedo() { return !undoables_.empty() && undoables_.back()->canRedo(); }

void LVMAgendaEditorUndoStack::undo() {
  if (!undoables_.empty()) undoables_.back()->undo();
}

void LVMAgendaEditorUndoStack::redo() {
  if (!undoables_.empty()) undoables_.back()->redo();
}

const std::string& LVMUndoRedoMenuItemViewModel::undoTitle() {
  static LVMOncePerProcess<std::string> text([] { return LVMLocalizedString("Undo", "Undo agenda changes."); });
  return text.value();
}

const std::string& LVMUndoRedoMenuItemViewModel::redoTitle() {
  static LVMOncePerProcess<std::string> text([] { return LVMLocalizedString("Redo", "Redo agenda changes."); });
  return text.value();
}

// The title is chosen from the parameter, because the base is built before mode_ is set.
LVMUndoRedoMenuItemViewModel::LVMUndoRedoMenuItemViewModel(Mode mode, bool enabled)
    : LVMSecondaryMenuItemViewModel(rowOptions(mode == Mode::undo ? undoTitle() : redoTitle(), enabled)), mode_(mode) {}

// The rows are made first and passed on, since the base needs them in its options before this
// class's members exist.
LVMUndoRedoMenuViewModel::LVMUndoRedoMenuViewModel(bool undoEnabled, bool redoEnabled)
    : LVMUndoRedoMenuViewModel(std::make_shared<Row>(Row::Mode::undo, undoEnabled),
                               std::make_shared<Row>(Row::Mode::redo, redoEnabled)) {}

// The base copies both pointers before the member initialisers move them away.
LVMUndoRedoMenuViewModel::LVMUndoRedoMenuViewModel(std::shared_ptr<Row> undoItem, std::shared_ptr<Row> redoItem)
    : LVMSecondaryMenuViewModel(menuOptions(undoItem, redoItem)),
      undoItem_(std::move(undoItem)),
      redoItem_(std::move(redoItem)) {}

// Both flags are set before the single reload, so the popover never redraws with one old value.
// The source is read now and not kept.
void LVMUndoRedoMenuViewModel::updateEnablement(LVMUndoable& source) {
  undoItem_->setEnabled(source.canUndo());
  redoItem_->setEnabled(source.canRedo());
  reload();
}
