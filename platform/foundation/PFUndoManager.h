#pragma once
// Undo and redo of changes, in groups. Main thread only.
//
// Each registration records a block with its target (an identity used to
// remove the target's actions later). Registrations go into the open group;
// with none open and groupsByEvent() on (the default), the first registration
// opens a group that closes when the current run-loop turn ends (a block
// posted to the main run loop), so everything one event registers undoes as
// one step. undo() runs the top group's blocks in reverse order; what they
// register meanwhile becomes the redo group (with the same action name), and
// redo() works the same way back. A new registration outside undo and redo
// clears the redo stack. Empty groups are discarded.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/PFObject.h"

class PFUndoManager : public PFObject {
 public:
  using Block = std::function<void()>;

  PFUndoManager();
  ~PFUndoManager() override;

  // `target` is only an identity (for removeAllActionsWithTarget); it may be null.
  void registerUndoWithTarget(const void* target, Block handler);
  // The target is held weakly: the block is skipped when it is gone by then.
  template <class T>
  void registerUndoWithTarget(const std::shared_ptr<T>& target, std::function<void(T&)> handler) {
    std::weak_ptr<T> weak = target;
    registerUndoWithTarget(static_cast<const void*>(target.get()), [weak, handler = std::move(handler)] {
      if (auto strong = weak.lock()) handler(*strong);
    });
  }

  void beginUndoGrouping();
  // Fatal without a matching beginUndoGrouping.
  void endUndoGrouping();
  int groupingLevel() const;
  bool groupsByEvent() const;
  void setGroupsByEvent(bool groups);

  // Names the open group, else the group undo() would undo next (while
  // undoing: the redo group being recorded).
  void setActionName(const std::string& name);
  std::string undoActionName() const;
  std::string redoActionName() const;

  bool canUndo() const;
  bool canRedo() const;
  // Closes the event's automatic group first. Fatal inside an explicit group
  // or during another undo or redo.
  void undo();
  void redo();
  bool isUndoing() const;
  bool isRedoing() const;

  void removeAllActions();
  void removeAllActionsWithTarget(const void* target);
  template <class T>
  void removeAllActionsWithTarget(const std::shared_ptr<T>& target) {
    removeAllActionsWithTarget(static_cast<const void*>(target.get()));
  }

  // Groups kept on the undo stack; the oldest go first. 0 means no limit.
  std::size_t levelsOfUndo() const;
  void setLevelsOfUndo(std::size_t levels);

  // Registrations are ignored while disabled; calls nest.
  void disableUndoRegistration();
  void enableUndoRegistration();
  bool isUndoRegistrationEnabled() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};
