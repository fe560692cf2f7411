/*
 * Asks the task client to prepare an operation for each request and hands it back without queueing
 * it. The client must not be null, and requests must be made on the main thread.
 */
#include "platform/lessonarykit/cli/LSKTaskClientBackedRequestPerformer.h"

#include "platform/foundation/PFAssert.h"

LSKTaskClientBackedRequestPerformer::LSKTaskClientBackedRequestPerformer(std::shared_ptr<KXTTaskClient> taskClient)
    : taskClient_(std::move(taskClient)) {
  PF_PARAMETER_ASSERT(taskClient_ != nullptr);
}

std::shared_ptr<KXTRemoteTaskOperation> LSKTaskClientBackedRequestPerformer::operationForRequest(
    const std::shared_ptr<KXTTaskRequest>& request) {
  PF_ASSERT_MAIN_THREAD();
  return taskClient_->prepareTaskOperationForRequest(request);
}
