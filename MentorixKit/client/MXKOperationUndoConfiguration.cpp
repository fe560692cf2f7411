#include "MentorixKit/client/MXKOperationUndoConfiguration.h"

#include "platform/foundation/PFAssert.h"

MXKOperationUndoConfiguration::MXKOperationUndoConfiguration(std::shared_ptr<PFUndoManager> undoManager,
                                                             std::optional<std::string> actionName,
                                                             std::weak_ptr<PFObject> target, Handler undoHandler,
                                                             Handler abortHandler)
    : undoManager_(std::move(undoManager)),
      actionName_(std::move(actionName)),
      target_(std::move(target)),
      undoHandler_(std::move(undoHandler)),
      abortHandler_(std::move(abortHandler)) {
  PF_PARAMETER_ASSERT(undoManager_);
  PF_PARAMETER_ASSERT(undoHandler_);
}

MXKOperationUndoConfiguration::~MXKOperationUndoConfiguration() { abort(); }

void MXKOperationUndoConfiguration::registerUndo() {
  PF_ASSERT_MAIN_THREAD();
  // The step goes with the configuration (abort removes it), so `this` is
  // alive whenever it runs.
  undoManager_->registerUndoWithTarget(static_cast<const void*>(this), [this] { undoHandler_(target_.lock(), *this); });
  // Named after registering: outside an explicit group the registration
  // opens the event's group, and the name belongs to that one.
  if (actionName_) undoManager_->setActionName(*actionName_);
}

void MXKOperationUndoConfiguration::abort() {
  if (aborted_) return;
  aborted_ = true;
  undoManager_->removeAllActionsWithTarget(static_cast<const void*>(this));
  if (abortHandler_) abortHandler_(target_.lock(), *this);
}
