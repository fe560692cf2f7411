#pragma once
// Keeps the daemon's active class equal to one course: it follows the app's
// copy of the daemon's active course and sends the set-active-control-group
// request whenever that is none or another course. At most one request is
// outstanding (a newer one supersedes an older one on a private queue of
// width 1). It ends only when cancelled, with error 404, once the requests
// already sent have finished. A failed request is logged and not retried
// until the active course changes again.

#include <memory>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/kestrix/KXTOperation.h"

class KXTOperationQueue;

class LVMMaintainClassSessionOperation : public KXTOperation {
 public:
  explicit LVMMaintainClassSessionOperation(FWFControlGroupIdentifierRef courseIdentifier);
  std::string className() const override { return "LVMMaintainClassSessionOperation"; }

  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }

  // Event target, on the main thread.
  void setActiveCourseIdentifierOperationDidFail(const std::shared_ptr<KXTOperation>& operation);

 protected:
  void main() override;
  void didCancel() override;

 private:
  void activeCourseIdentifierDidChange(const FWFControlGroupIdentifierRef& active);
  void sendRequestFor(const FWFControlGroupIdentifierRef& courseIdentifier);
  const std::shared_ptr<KXTOperationQueue>& queue();

  FWFControlGroupIdentifierRef courseIdentifier_;
  PFCancelableRef activeCourseIdentifierSubscription_;
  std::shared_ptr<KXTOperationQueue> queue_;
  std::shared_ptr<KXTOperation> outstandingRequest_;
};
