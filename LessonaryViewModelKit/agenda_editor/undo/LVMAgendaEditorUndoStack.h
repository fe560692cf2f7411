#pragma once
// Undo in the agenda editor acts on the source on top of its stack: the open
// document at the bottom (it undoes its own writes), and while the teacher
// types in a row's text field, that field's undo manager above it, so undo
// first takes back the typing. The undo/redo popover of the toolbar offers
// both commands with their enablement. Main thread.

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/documents/LVMUndoable.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuViewModel.h"

class PFUndoManager;

// A new undo source over the manager, on each call; the manager is held.
std::shared_ptr<LVMUndoable> lvm_undoable(std::shared_ptr<PFUndoManager> undoManager);

class LVMAgendaEditorUndoStack : public LVMUndoable {
 public:
  void push(std::shared_ptr<LVMUndoable> undoable);
  // Takes the asking source away: the topmost entry that is it (or another
  // adapter of the same undo manager), else the top entry, since a row pops
  // what it pushed. The bottom entry, the document, is never taken away, so
  // an unpaired pop cannot leave the editor without undo.
  void pop(const std::shared_ptr<LVMUndoable>& undoable);
  const std::vector<std::shared_ptr<LVMUndoable>>& undoables() const { return undoables_; }

  // The top source's; false and nothing when the stack is empty.
  bool canUndo() override;
  bool canRedo() override;
  void undo() override;
  void redo() override;

 private:
  std::vector<std::shared_ptr<LVMUndoable>> undoables_;
};

class LVMUndoRedoMenuItemViewModel : public LVMSecondaryMenuItemViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  enum class Mode { undo = 0, redo = 1 };
  LVMUndoRedoMenuItemViewModel(Mode mode, bool enabled);
  Mode mode() const { return mode_; }
  static const std::string& undoTitle();
  static const std::string& redoTitle();

 private:
  Mode mode_;
};

// One untitled section: Undo, then Redo, centred, as a popover.
class LVMUndoRedoMenuViewModel : public LVMSecondaryMenuViewModel {
  LVM_NO_OBSERVABLE_KEYS("a view follows the publishers of its base");

 public:
  using Row = LVMUndoRedoMenuItemViewModel;
  // Use LVMSecondaryMenuViewModel::make<LVMUndoRedoMenuViewModel>(undoEnabled, redoEnabled).
  LVMUndoRedoMenuViewModel(bool undoEnabled, bool redoEnabled);

  const std::shared_ptr<Row>& undoItem() const { return undoItem_; }
  const std::shared_ptr<Row>& redoItem() const { return redoItem_; }
  // Takes the source's enablement and redraws the popover, which stays open.
  void updateEnablement(LVMUndoable& source);

 private:
  LVMUndoRedoMenuViewModel(std::shared_ptr<Row> undoItem, std::shared_ptr<Row> redoItem);

  std::shared_ptr<Row> undoItem_;
  std::shared_ptr<Row> redoItem_;
};
