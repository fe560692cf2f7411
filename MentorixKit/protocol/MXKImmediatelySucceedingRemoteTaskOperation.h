#pragma once
// A remote operation that succeeds at once with a given result, contacting
// nobody: for a request known to be unnecessary (locking a device that is
// already locked).

#include <memory>

#include "platform/kestrix/KXTRemoteTaskOperation.h"

class MXKImmediatelySucceedingRemoteTaskOperation : public KXTRemoteTaskOperation {
 public:
  MXKImmediatelySucceedingRemoteTaskOperation(std::shared_ptr<KXTTaskRequest> request,
                                              std::shared_ptr<PFObject> resultObject);
  const std::shared_ptr<PFObject>& customResultObject() const { return customResultObject_; }

 protected:
  void main() override;

 private:
  std::shared_ptr<PFObject> customResultObject_;
};

std::shared_ptr<KXTRemoteTaskOperation> mxk_immediatelySucceedingOperationWithRequestResultObject(
    std::shared_ptr<KXTTaskRequest> request, std::shared_ptr<PFObject> resultObject);
