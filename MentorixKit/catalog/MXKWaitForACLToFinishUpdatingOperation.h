#pragma once
// Ends (with success) once the status reporter is not updating any access
// list; at once when none is in progress. Cancelled while waiting it ends
// with the task framework's error 404.

#include <memory>

#include "MentorixKit/catalog/MXKACLUpdateStatusReporting.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/kestrix/KXTOperation.h"

class MXKWaitForACLToFinishUpdatingOperation : public KXTOperation {
 public:
  explicit MXKWaitForACLToFinishUpdatingOperation(std::shared_ptr<MXKACLUpdateStatusReporting> statusReporter);

  const std::shared_ptr<MXKACLUpdateStatusReporting>& statusReporter() const { return statusReporter_; }

 protected:
  void main() override;
  void didCancel() override;
  void operationWillFinish() override;

 private:
  void checkStatus();

  std::shared_ptr<MXKACLUpdateStatusReporting> statusReporter_;
  // Main thread only.
  PFCancelableRef observation_;
};
