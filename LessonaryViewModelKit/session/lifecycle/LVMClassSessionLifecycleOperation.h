#pragma once
// One lit period of a flame, run on the factory's lifecycle queue (width 1).
// While it runs, its maintenance operation keeps the daemon's active class
// equal to its course; when it is cancelled (the flame went out) it clears
// the daemon's active class and only then finishes, so the next class's
// lifecycle operation never sets its course before this one is cleared.
// main() and cancel() may run on any thread; the steps run on the main one.

#include <memory>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/kestrix/KXTOperation.h"

class LVMMaintainClassSessionOperation;

class LVMClassSessionLifecycleOperation : public KXTOperation {
 public:
  explicit LVMClassSessionLifecycleOperation(FWFControlGroupIdentifierRef courseIdentifier);
  std::string className() const override { return "LVMClassSessionLifecycleOperation"; }

  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  const std::shared_ptr<LVMMaintainClassSessionOperation>& maintenanceOperation() const {
    return maintenanceOperation_;
  }

  // Event targets, on the main thread.
  void maintenanceOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void clearActiveCourseIdentifierOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);

 protected:
  void main() override;
  void didCancel() override;

 private:
  FWFControlGroupIdentifierRef courseIdentifier_;
  std::shared_ptr<LVMMaintainClassSessionOperation> maintenanceOperation_;
};
