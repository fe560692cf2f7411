#include "MentorixKit/classsession/MXKFetchStudentEventLogOperation.h"

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/classsession/MXKEventLogAdditions.h"
#include "MentorixKit/classsession/MXKClassSessionHandlerSupport.h"
#include "MentorixKit/classsession/MXKFetchStudentEventLogResultObject.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"

bool MXKFetchStudentEventLogOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                       PFErrorRef* error) {
  auto fetch = mxk_validatedRequest<MXKFetchStudentEventLogRequest>(request, error);
  return fetch && mxk_requireField(fetch->courseIdentifier() != nullptr, "request.courseIdentifier", error) &&
         mxk_requireField(fetch->pairIdentifier() != nullptr, "request.pairIdentifier", error);
}

void MXKFetchStudentEventLogOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto fetch = std::static_pointer_cast<MXKFetchStudentEventLogRequest>(request);
  const auto held = mxk_daemonLessonaryManager();
  MXKLessonaryManager& hub = *held;
  PFErrorRef error;
  auto records = hub.eventLogStore()->recordsForCourseIdentifier(*fetch->courseIdentifier(), &error);
  if (!records) return endOperationWithError(error);
  auto result = std::make_shared<MXKFetchStudentEventLogResultObject>();
  auto found = records->find(fetch->pairIdentifier());
  if (found != records->end())
    result->setEventLog(mxk_synthesizedEventLogWithRecordsClampRange(mxk_recordsOfSet(found->second), nullptr));
  endOperationWithResultObject(result);
}
