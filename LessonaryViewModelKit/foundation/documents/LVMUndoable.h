#pragma once
// An undo source: the open agenda document at the bottom of an editor's undo
// stack, a text field's undo manager on top of it while it edits.

class LVMUndoable {
 public:
  virtual ~LVMUndoable() = default;
  virtual bool canUndo() = 0;
  virtual bool canRedo() = 0;
  virtual void undo() = 0;
  virtual void redo() = 0;
};
