#include "MentorixKit/classsession/MXKFetchEventLogStoreInfoOperation.h"

#include "MentorixKit/classsession/MXKClassSessionHandlerSupport.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"

bool MXKFetchEventLogStoreInfoOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                         PFErrorRef* error) {
  return validateRequestOfClass<MXKFetchEventLogStoreInfoRequest>(request, error);
}

void MXKFetchEventLogStoreInfoOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  auto result = std::make_shared<MXKFetchEventLogStoreInfoResultObject>();
  result->setInfo(mxk_daemonLessonaryManager()->eventLogStoreDebugInfo());
  endOperationWithResultObject(result);
}
