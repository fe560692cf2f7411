#pragma once
// The class-management framework's additions to the task framework's
// operations.

#include <memory>
#include <string>

#include "platform/kestrix/KXTOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/LSKTimerPrimitives.h"

// An operation that runs `operation` on `operationQueue` when it starts and
// ends as `operation` does, unless `timeout` seconds (timer `timerIdentifier`
// of `timerPrimitives`) pass first: then it cancels `operation` and fails
// with LSK error 32 (timed out). Cancelling it cancels `operation` and ends
// it with 404 at once. Its result and error are those of `operation`.
std::shared_ptr<KXTOperation> lsk_timingOutOperationWithTimerPrimitivesOperationQueueTimerIdentifierTimeout(
    std::shared_ptr<KXTOperation> operation, std::shared_ptr<LSKTimerPrimitives> timerPrimitives,
    std::shared_ptr<PFOperationQueue> operationQueue, std::string timerIdentifier, double timeout);
