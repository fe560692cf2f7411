#pragma once
// The shape the casting and display operations share: every step runs on the
// main thread and does nothing once the operation has ended; children (device
// requests, other operations) run on the shared background queue and are
// kept in fields of the subclass while in flight; cancelling cancels the
// children and ends the operation with the task framework's error 404; the
// finishing hook drops every child, subscription and timer, so none outlives
// the operation.

#include <memory>

#include "LessonaryViewModelKit/catalog_inbox/support/LVMCatalogOperationSteps.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"

class LVMCastingOperation : public KXTOperation {
 public:
  bool startsOnMainThread() const override { return true; }

 protected:
  // The first step, on the main thread, while the operation executes.
  virtual void begin() = 0;
  // Cancels and drops the children, subscriptions and timers (main thread).
  virtual void dropChildren() = 0;

  // Runs `child` on the shared background queue; `step` runs on the main
  // thread when it ends, while this operation still executes.
  template <class Owner>
  void runChild(const std::shared_ptr<KXTOperation>& child, void (Owner::*step)(const std::shared_ptr<KXTOperation>&)) {
    auto weak = weakAs<Owner>();
    child->addTargetSelectorForOperationEvents(
        shared_from_this(),
        [weak, step](const std::shared_ptr<KXTOperation>& finished) {
          auto self = weak.lock();
          if (self && self->isExecuting()) ((*self).*step)(finished);
        },
        KXTOperationEventFinished);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(child);
  }

  void main() override;
  void didCancel() override;
  void operationWillFinish() override { dropChildren(); }

 private:
  void beginIfExecuting();
  void cancelStep();
};

// Cancels `operation` (when there is one) and clears the field.
template <class T>
void lvm_cancelAndDrop(std::shared_ptr<T>& operation) {
  if (auto taken = std::move(operation)) taken->cancel();
  operation = nullptr;
}
