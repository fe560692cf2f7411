/*
 * Gives a request a ready-made answer: the result object is stored at construction and becomes the
 * operation's outcome as soon as it runs.
 */
#include "MentorixKit/protocol/MXKImmediatelySucceedingRemoteTaskOperation.h"

#include "platform/kestrix/KXTError.h"

// The base class is given a no-handler error, but main ends with the stored result and does not
// use it.
MXKImmediatelySucceedingRemoteTaskOperation::MXKImmediatelySucceedingRemoteTaskOperation(
    std::shared_ptr<KXTTaskRequest> request, std::shared_ptr<PFObject> resultObject)
    : KXTRemoteTaskOperation(std::move(request), KXTErrorWithCodeAndUserInfo(KXTErrorNoHandler)),
      customResultObject_(std::move(resultObject)) {}

void MXKImmediatelySucceedingRemoteTaskOperation::main() { endOperationWithResultObject(customResultObject_); }

std::shared_ptr<KXTRemoteTaskOperation> mxk_immediatelySucceedingOperationWithRequestResultObject(
    std::shared_ptr<KXTTaskRequest> request, std::shared_ptr<PFObject> resultObject) {
  return std::make_shared<MXKImmediatelySucceedingRemoteTaskOperation>(std::move(request), std::move(resultObject));
}
