#pragma once
// One undoable change carried out by an asynchronous operation (marking
// inbox items read, trashing them, bringing them back), bound to an undo
// manager: registerUndo adds the undo step; abort withdraws it again (when
// the operation fails) and runs the abort handler. Releasing a configuration
// aborts it, so its undo step never outlives it. Abort happens once: a
// configuration aborted explicitly does not abort again when released.
// Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFUndoManager.h"

class MXKOperationUndoConfiguration : public PFObject {
 public:
  using Handler = std::function<void(const std::shared_ptr<PFObject>& target, MXKOperationUndoConfiguration& configuration)>;

  MXKOperationUndoConfiguration(std::shared_ptr<PFUndoManager> undoManager, std::optional<std::string> actionName,
                                std::weak_ptr<PFObject> target, Handler undoHandler, Handler abortHandler = nullptr);
  ~MXKOperationUndoConfiguration() override;

  const std::shared_ptr<PFUndoManager>& undoManager() const { return undoManager_; }
  const std::optional<std::string>& actionName() const { return actionName_; }
  std::shared_ptr<PFObject> target() const { return target_.lock(); }

  void registerUndo();
  void abort();
  bool isAborted() const { return aborted_; }

 private:
  std::shared_ptr<PFUndoManager> undoManager_;
  std::optional<std::string> actionName_;
  std::weak_ptr<PFObject> target_;
  Handler undoHandler_;
  Handler abortHandler_;
  bool aborted_ = false;
};
