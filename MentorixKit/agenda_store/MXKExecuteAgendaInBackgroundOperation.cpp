/*
 * Runs an agenda timer in the daemon for one request. runWithRequest checks the request, reports
 * progress and builds the executor, whose finish comes back through
 * agendaBackgroundExecutorDidFinish. Errors raised here, cancellation included, pass through
 * endOperationWithError, which adds the executor's current state before the base class ends the
 * operation. operationWillFinish has the executor invalidated on the main thread.
 */
#include "MentorixKit/agenda_store/MXKExecuteAgendaInBackgroundOperation.h"

#include "MentorixKit/agenda_store/MXKAgendaRequestValidation.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"

bool MXKExecuteAgendaInBackgroundOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                            PFErrorRef* error) {
  return mxk_validateAgendaRequest<MXKExecuteAgendaInBackgroundRequest>(request, error);
}

const MXKExecuteAgendaInBackgroundRequest& MXKExecuteAgendaInBackgroundOperation::executeRequest() const {
  auto* execute = dynamic_cast<const MXKExecuteAgendaInBackgroundRequest*>(request().get());
  PF_ASSERT(execute, "expected %@, got %@", "MXKExecuteAgendaInBackgroundRequest",
            request() ? request()->className() : std::string("(null)"));
  return *execute;
}

const MXKAgendaExecutionScheduleRef& MXKExecuteAgendaInBackgroundOperation::executionSchedule() const {
  return executeRequest().executionSchedule();
}

const MXKAgendaExecutionStateRef& MXKExecuteAgendaInBackgroundOperation::executionState() const {
  return executeRequest().executionState();
}

const std::optional<std::string>& MXKExecuteAgendaInBackgroundOperation::localizedAppName() const {
  return executeRequest().localizedAppName();
}

// Builds the executor on the first call and returns the same one afterwards. The operation owns
// the executor, so it hands itself over as a weak delegate; a strong pointer could keep both alive
// in a cycle.
const std::shared_ptr<MXKAgendaBackgroundExecutor>& MXKExecuteAgendaInBackgroundOperation::executor() {
  PF_ASSERT_MAIN_THREAD();
  if (!executor_) {
    std::weak_ptr<MXKAgendaBackgroundExecutorDelegate> delegate =
        std::static_pointer_cast<MXKAgendaBackgroundExecutorDelegate>(sharedAs<MXKExecuteAgendaInBackgroundOperation>());
    executor_ = MXKAgendaBackgroundExecutor::executorWithScheduleStateLocalizedAppNameDelegate(
        executionSchedule(), *executionState(), localizedAppName().value_or(""), delegate);
  }
  return executor_;
}

void MXKExecuteAgendaInBackgroundOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  if (!isExecuting()) return;
  // Run in-process the request may not have been validated; the executor
  // runs only a complete schedule and state.
  PFErrorRef refused;
  // A wrong class is answered with an error here, where executeRequest() would assert. Both checks
  // must come before executor(), which dereferences the request's state.
  auto* execute = dynamic_cast<const MXKExecuteAgendaInBackgroundRequest*>(request.get());
  if (!execute) return endOperationWithError(MXKInvalidParameter("request"));
  if (!mxk_validateAgendaRequestFields(*execute, &refused)) return endOperationWithError(refused);
  // The client learns from this progress that the daemon has the timer now.
  setTotalUnitCount(2);
  setCompletedUnitCount(1);
  executor();
}

void MXKExecuteAgendaInBackgroundOperation::didCancel() {
  // The block keeps the operation alive until the main thread runs it. The schedule may have
  // finished by then, so isExecuting() is asked inside the block.
  PFDispatchMain([self = sharedAs<MXKExecuteAgendaInBackgroundOperation>()] {
    if (self->isExecuting()) self->endOperationWithError(MXKKXTError(KXTErrorCancelled));
  });
}

void MXKExecuteAgendaInBackgroundOperation::endOperationWithError(PFErrorRef error) {
  if (!error) error = MXKKXTError(KXTErrorCancelled);
  PFValue::Dictionary userInfo = error->userInfo();
  // Hand-off entries win over equal keys: an error already holding the hand-off key keeps one
  // entry there, with the current state.
  for (auto& [key, value] : userInfoForHandoffNotification()) userInfo.insert_or_assign(key, std::move(value));
  MXKMentorixTaskOperation::endOperationWithError(PFError::errorWithDomain(error->domain(), error->code(), userInfo));
}

// Reads executor_ directly, since executor() would build a timer merely to describe it. A request
// refused in runWithRequest thus ends without a state entry.
PFValue::Dictionary MXKExecuteAgendaInBackgroundOperation::userInfoForHandoffNotification() {
  // An executor that was never made has taken nothing over: the app still
  // has its own state.
  if (!executor_) return {};
  auto state = executor_->currentState();
  if (!state) return {};
  return {{MXKExecuteAgendaInBackgroundUserInfoAgendaExecutionStateKey, PFValue(state->dictionaryRepresentation())}};
}

void MXKExecuteAgendaInBackgroundOperation::operationWillFinish() {
  MXKMentorixTaskOperation::operationWillFinish();
  // Ending may happen off the main thread (a session that goes away); the
  // executor's timers belong to the main run loop.
  if (auto executor = executor_) {
    if (PFIsMainThread()) {
      executor->invalidate();
    } else {
      // The block has its own reference, so the executor lives until it is invalidated even if the
      // operation is released first.
      PFDispatchMain([executor] { executor->invalidate(); });
    }
  }
}

void MXKExecuteAgendaInBackgroundOperation::agendaBackgroundExecutorDidFinish(MXKAgendaBackgroundExecutor&) {
  // A finish that arrives after the operation has ended is dropped.
  if (isExecuting()) endOperationWithResultObject(nullptr);
}
